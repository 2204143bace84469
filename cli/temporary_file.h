// Files and folders written under a temporary name beside their target, then renamed over
// it. The name is unpredictable and the file or folder is created new, exclusively: an
// existing file or a link planted at that name is never opened, so nobody can make us
// truncate or overwrite a file of theirs choosing.
#pragma once

#include <cstdio>
#include <string>

namespace quivera {

// Creates a new, empty file beside `target`, named "<target>.part<random>.<extension>"
// (the extension kept, so that the format a name implies stays the same), and opens it
// for writing. False, saying why in `error`, when none can be made.
bool CreateTemporaryFile(const std::string& target, std::string& path, std::FILE*& stream,
                         std::string& error);

// Creates a new folder beside `target`, "<target>.part<random>", that only this user may
// enter: files written inside it cannot be reached through a link someone else planted.
bool CreatePrivateFolder(const std::string& target, std::string& path, std::string& error);

// Removes a file or an empty folder of ours. Best effort: the file the user named is
// untouched whether or not this succeeds.
void RemoveFile(const std::string& path);
void RemoveFolder(const std::string& path);

}  // namespace quivera
