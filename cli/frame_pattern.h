// Numbered file names of image sequences: a run of '#' (shot.####.exr) or the printf form
// (shot.%04d.exr) stands for the frame number, zero-padded to that many digits.
#pragma once

#include <functional>
#include <string>

namespace quivera {

// True when `path` holds a frame-number pattern. "%d" followed by a letter is not one
// ("hazy 50%dark.png").
bool HasFramePattern(const std::string& path);

// True when footage named `path` is a sequence: it holds a frame-number pattern and no
// file has that very name (a picture called "take#1.png" is a picture).
bool NamesSequence(const std::string& path);

// The file of frame `frame`: shot.####.exr and 7 -> shot.0007.exr; frame numbers wider
// than the pattern keep all their digits, negative ones a leading '-'. The last pattern in
// the name counts; a name without one is returned unchanged.
std::string FrameFileName(const std::string& pattern, long long frame);

// The lowest and highest frame numbers of the files present that match `pattern`
// exactly (shot.0007.exr, not shot.07.exr). False when there is none, with `error` empty,
// or when the folder cannot be listed (missing, not a folder, unreadable), saying so in
// `error`: a folder we cannot read is not an empty one.
bool FramesPresent(const std::string& pattern, long long& first, long long& last,
                   std::string& error);

// The frame number of the file `name` in the sequence `pattern` (a file name without a
// folder): true for exactly the names FrameFileName gives, numbers of up to 18 digits.
bool FrameOfName(const std::string& pattern, const std::string& name, long long& frame);

// Calls `found` for every file present that matches `pattern` exactly, with its frame
// number and its path. False only when the folder cannot be listed, saying so in `error`.
bool ListFrameFiles(const std::string& pattern,
                    const std::function<void(long long frame, const std::string& path)>& found,
                    std::string& error);

}  // namespace quivera
