// Which file a name reaches: the same file under two spellings (a link, "./", a case
// difference on Windows) is one identity, so an output can be told apart from the
// footage it would destroy.
#pragma once

#include <cstdint>
#include <string>

namespace quivera {

struct FileIdentity {
    std::uint64_t device = 0;  // the volume's serial number on Windows
    std::uint64_t index = 0;   // the inode; the file index on Windows

    bool operator==(const FileIdentity& o) const { return device == o.device && index == o.index; }
    bool operator<(const FileIdentity& o) const {
        return device != o.device ? device < o.device : index < o.index;
    }
};

// The identity of the file `path` reaches, following links; false when there is none.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

}  // namespace quivera
