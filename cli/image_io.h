// Reading pictures into the host and writing rendered worlds out.
//
// Natively OpenImageIO reads and writes PNG, TIFF, OpenEXR and the other formats it
// knows; the Windows builds read and write PNG with a codec of our own. Every build
// writes ".qvraw": a world exactly as the host holds it, for exact comparisons
// ("QVRAW1\n", then little-endian u32 width, height, bytes per channel, i32 origin x, y,
// then the rows of ARGB pixels without padding).
#pragma once

#include <string>

#include "cli/image.h"
#include "cli/memory_limit.h"

namespace quivera {

// Reads a picture. One whose decoding would need more than `maxBytes` (its samples and
// the picture it becomes) is refused from its header alone, saying so in `error`.
bool ReadImage(const std::string& path, Image& image, std::string& error,
               std::uint64_t maxBytes = kDefaultMaxMemory);

// Checks, before anything is rendered, that `path` names a format this build writes.
bool CanWrite(const std::string& path, std::string& error);

// Writes the world; the file appears complete or not at all: the picture is encoded in
// memory, written to a temporary file in the same folder with every write, the flush and
// the close checked, and only that file, once it holds every byte, is renamed over the
// target. A failed write (a full disk) leaves an existing file of that name untouched.
bool WriteWorld(const std::string& path, const HostWorld& world, std::string& error);

// A file written whole under a temporary name beside its target, not yet moved over it:
// the two halves of WriteWorld, so that frames can be written at the same time and still
// appear in order. One that is never committed is removed.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;

    // Encodes the world and writes it under the temporary name, every write checked.
    bool Write(const std::string& path, const HostWorld& world, std::string& error);
    // Moves the written file over its target.
    bool Commit(std::string& error);

private:
    void Discard();
    std::string target_;
    std::string temporary_;  // empty: nothing written, or already committed
};

// The file name's extension after its last dot, in lower case; "" when it has none.
std::string Extension(const std::string& path);

// Formats of this build, for --help.
const char* ImageFormatsHelp();

}  // namespace quivera
