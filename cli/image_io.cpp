/*
 * Reads pictures into Image values and writes host worlds to files, with the backend chosen at
 * build time: Windows builds use a PNG codec and wide-character file calls, other builds use
 * OpenImageIO. Every write takes the same path. Encode turns the world into the file's bytes in
 * memory, WriteTemporaryFile puts them in a checked temporary file beside the target, and
 * ReplaceFile renames that file over the target. PendingFile holds the temporary name between the
 * last two steps, and removes the file if it is never committed. ReadImage checks the header's
 * sizes against the memory limit before allocating anything, then converts the file's channels to
 * red, green, blue and alpha in strips of rows.
 */
#include "cli/image_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "cli/checked_size.h"
#include "cli/memory_limit.h"
#include "cli/temporary_file.h"

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "cli/png_codec.h"
#include "cli/text_win.h"
#else
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quivera {

// A dot inside a folder name, as in "out.d/frame", gives no extension. Only ASCII A to Z are
// lowered, so "Frame.PNG" gives "png".
std::string Extension(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

namespace {

// Size of an open file as the file system reports it; -1 when it cannot say.
std::uint64_t StreamSize(std::FILE* f) {
#ifdef _WIN32
    struct _stat64 info;
    // On failure every bit is set, which no real size equals, so a caller that compares sizes sees
    // a mismatch.
    if (_fstat64(_fileno(f), &info) != 0) return ~std::uint64_t{0};
#else
    struct stat info;
    if (fstat(fileno(f), &info) != 0) return ~std::uint64_t{0};
#endif
    return static_cast<std::uint64_t>(info.st_size);
}

#ifdef _WIN32
// The file is opened through its wide-character name so that UTF-8 paths work. It is read in 64
// KiB chunks, and reading stops as soon as the total would pass maxBytes, so a huge file is never
// held whole.
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::uint64_t maxBytes, std::string& error) {
    FILE* f = _wfopen(Utf8ToWide(path).c_str(), L"rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t buffer[65536];
    std::size_t n;
    bool tooLarge = false;
    while (!tooLarge && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // The check comes before the insert, so the vector never exceeds maxBytes; ReadImage
        // relies on this when it hands the rest of the budget to the decoder.
        tooLarge = bytes.size() + n > maxBytes;
        if (!tooLarge) bytes.insert(bytes.end(), buffer, buffer + n);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);  // read only: closing cannot lose what was read
    // The file's full size is unknown here, so the uncountable value is passed as the need.
    if (tooLarge)
        error = path + ": " + OverLimitText("reading the file", ~std::uint64_t{0}, maxBytes);
    // When both happened, the read error's message replaces the size message.
    if (failed) error = "cannot read " + path;
    return !failed && !tooLarge;
}
#endif

// Writes the bytes to a new temporary file beside `path` and makes sure they reached the
// disk: every write, the flush, the sync and the close are checked, and the file must
// then hold exactly these bytes. A full disk fails here, never later. The temporary
// file's name comes back in `temporary`; on failure nothing is left.
bool WriteTemporaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                        std::string& temporary, std::string& error) {
    std::FILE* f = nullptr;
    // CreateTemporaryFile opens the new file and names it in `temporary`. From here on every path
    // closes f, and every failing path removes the file.
    if (!CreateTemporaryFile(path, temporary, f, error)) return false;
    int failure = 0;
    std::size_t written = 0;
    // fwrite may write fewer bytes than asked, so the loop continues from where it stopped, and a
    // return of 0 ends it. fwrite need not set errno, so EIO is used when errno is 0.
    while (written < bytes.size() && failure == 0) {
        const std::size_t n = std::fwrite(bytes.data() + written, 1, bytes.size() - written, f);
        if (n == 0) failure = errno ? errno : EIO;
        written += n;
    }
    // The flush hands the stdio buffer to the system, and the sync (_commit or fsync) hands it to
    // the disk. A full disk can show up at either step rather than at fwrite.
    if (failure == 0 && std::fflush(f) != 0) failure = errno ? errno : EIO;
#ifdef _WIN32
    if (failure == 0 && _commit(_fileno(f)) != 0) failure = errno ? errno : EIO;
#else
    // EINVAL means the descriptor does not support syncing, and that is not counted as a failed
    // write.
    if (failure == 0 && fsync(fileno(f)) != 0 && errno != EINVAL) failure = errno;
#endif
    // Any size other than bytes.size(), including StreamSize's failure value, counts as a short
    // write.
    if (failure == 0 && StreamSize(f) != bytes.size()) failure = EIO;
    // fclose runs whatever failed before it, so the handle is always released. Its own error
    // counts only when nothing failed earlier.
    if (std::fclose(f) != 0 && failure == 0) failure = errno ? errno : EIO;
    if (failure != 0) {
        RemoveFile(temporary);
        temporary.clear();
        error = "cannot write " + path + ": " + std::strerror(failure);
    }
    return failure == 0;
}

// The temporary file lies in the target's folder, so rename replaces an existing target in one
// step on POSIX. MoveFileExW with REPLACE_EXISTING does the same on Windows, and WRITE_THROUGH
// waits until the move reaches the disk.
bool ReplaceFile(const std::string& from, const std::string& to, std::string& error) {
#ifdef _WIN32
    const bool ok = MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    const bool ok = std::rename(from.c_str(), to.c_str()) == 0;
#endif
    if (!ok) error = "cannot write " + to;
    return ok;
}

// Little-endian whatever the machine's order: 0x01020304 goes out as the bytes 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The seven magic bytes leave out the string's terminating zero, and a negative origin is stored
// as its two's-complement u32. A world of height h therefore makes a file of 27 + h × row bytes.
std::vector<std::uint8_t> EncodeRaw(const HostWorld& world) {
    static const char kMagic[] = "QVRAW1\n";
    std::vector<std::uint8_t> out(kMagic, kMagic + 7);
    PutU32(out, static_cast<std::uint32_t>(world.Width()));
    PutU32(out, static_cast<std::uint32_t>(world.Height()));
    PutU32(out, static_cast<std::uint32_t>(world.BytesPerChannel()));
    PutU32(out, static_cast<std::uint32_t>(world.World().origin_x));
    PutU32(out, static_cast<std::uint32_t>(world.World().origin_y));
    // Only width × pixel size is copied per row, so any padding the world keeps between rows stays
    // out of the file.
    const std::size_t rowBytes = static_cast<std::size_t>(world.Width()) * world.BytesPerPixel();
    for (A_long y = 0; y < world.Height(); ++y)
        out.insert(out.end(), world.Row(y), world.Row(y) + rowBytes);
    return out;
}

// The file's bytes in the format its name says.
bool Encode(const std::string& path, const HostWorld& world, std::vector<std::uint8_t>& bytes,
            std::string& error) {
    const std::string ext = Extension(path);
    if (ext == "qvraw") {
        bytes = EncodeRaw(world);
        return true;
    }
#ifdef _WIN32
    // On Windows every extension other than qvraw is encoded as PNG; CanWrite refuses the others
    // earlier. Worlds of 2 and 4 bytes per channel both go out at 16 bits.
    Image image = ImageFromWorld(world, world.BytesPerChannel() == 1 ? 8 : 16);
    return EncodePng(image, bytes, error);
#else
    using namespace OIIO;
    auto out = ImageOutput::create(path);
    if (!out) {
        error = "cannot write " + path + ": " + OIIO::geterror();
        return false;
    }
    // PNG holds integers only: float worlds go out at 16 bits.
    int bits = world.BytesPerChannel() * 8;
    if (bits == 32 && ext == "png") bits = 16;
    const TypeDesc type = bits == 8    ? TypeDesc::UINT8
                          : bits == 16 ? TypeDesc::UINT16
                                       : TypeDesc::FLOAT;
    ImageSpec header(world.Width(), world.Height(), 4, type);
    header.attribute("oiio:UnassociatedAlpha", 1);
    const Image image = ImageFromWorld(world, bits);
    std::vector<std::uint8_t> data;
    // Float samples are copied as they lie in memory, which is the layout write_image expects for
    // FLOAT.
    if (bits == 32) {
        data.resize(image.rgba.size() * 4);
        std::memcpy(data.data(), image.rgba.data(), data.size());
    } else if (bits == 16) {
        // At 8 and 16 bits the Image holds whole numbers as floats, so converting each one to the
        // integer type keeps it exactly.
        std::vector<std::uint16_t> samples(image.rgba.begin(), image.rgba.end());
        data.resize(samples.size() * 2);
        std::memcpy(data.data(), samples.data(), data.size());
    } else {
        data.assign(image.rgba.begin(), image.rgba.end());
    }
    // Encoded in memory, then written by us: the library's own file writing does not
    // report every failed write (a full disk left a truncated PNG behind as success).
    bytes.clear();
    // The encoder appends the finished file to `bytes`; the caller writes those bytes to disk
    // itself.
    Filesystem::IOVecOutput memory(bytes);
    // The chain stops at the first failing step. close completes the encoding into memory, so its
    // result matters as much as that of write_image.
    if (!out->supports("ioproxy") || !out->set_ioproxy(&memory) || !out->open(path, header) ||
        !out->write_image(type, data.data()) || !out->close()) {
        error = "cannot write " + path + ": " + out->geterror();
        return false;
    }
    return true;
#endif
}

}  // namespace

const char* ImageFormatsHelp() {
#ifdef _WIN32
    return "PNG (8 or 16 bits per channel) and .qvraw";
#else
    return "PNG, TIFF, OpenEXR and every other format OpenImageIO reads or writes, and .qvraw";
#endif
}

// Runs before rendering, so a bad output name fails the run at once. The extension must name a
// format this build can encode through memory, and the folder must accept a new file.
bool CanWrite(const std::string& path, std::string& error) {
    const std::string ext = Extension(path);
#ifdef _WIN32
    if (ext != "qvraw" && ext != "png") {
        error = "this build writes .png and .qvraw files, not '" + path + "'";
        return false;
    }
#else
    if (ext != "qvraw") {
        const auto out = OIIO::ImageOutput::create(path);
        if (!out) {
            error = "no image format for '" + path + "'";
            return false;
        }
        // Encode writes only through a memory proxy, so a writer that cannot take one is refused
        // here rather than after rendering.
        if (!out->supports("ioproxy")) {
            error = std::string("the ") + out->format_name() +
                    " writer cannot write through memory, so a failed write would go unseen: '" +
                    path + "' is not written";
            return false;
        }
    }
#endif
    // Fail before rendering anything when the folder does not take files.
    std::string probe;
    // An empty file is created beside the target and removed again. This tests the folder without
    // touching an existing target.
    if (!WriteTemporaryFile(path, {}, probe, error)) return false;
    RemoveFile(probe);
    return true;
}

bool ReadImage(const std::string& path, Image& image, std::string& error, std::uint64_t maxBytes) {
#ifdef _WIN32
    std::vector<std::uint8_t> bytes;
    // The whole file is read under the limit, then the decoder gets what remains of maxBytes. That
    // remainder never goes below zero, because ReadFileBytes never holds more than maxBytes.
    if (!ReadFileBytes(path, bytes, maxBytes, error)) return false;
    if (!DecodePng(bytes.data(), bytes.size(), image, error, maxBytes - bytes.size())) {
        error = path + ": " + error;
        return false;
    }
    return true;
#else
    using namespace OIIO;
    // Straight (unassociated) alpha, values exactly as the file stores them.
    ImageSpec config;
    config.attribute("oiio:UnassociatedAlpha", 1);
    ImageSpec header;
    auto in = ImageInput::create(path, false, &config);
    if (!in) {
        error = "cannot read " + path + ": " + OIIO::geterror();
        return false;
    }
    if (!in->open(path, header, config)) {
        error = "cannot read " + path + ": " + in->geterror();
        return false;
    }
    // The data window's rows are addressed as int: its last row must be one.
    if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0 || header.depth != 1 ||
        std::int64_t{header.y} + header.height > std::numeric_limits<int>::max()) {
        // Empty sizes, pictures without channels and volumes deeper than one slice are refused
        // here as well.
        error = path + ": picture size out of range";
        return false;
    }
    // Only unsigned 8- and 16-bit files keep their integers. Any other sample format is requested
    // as float, and read_scanlines converts it.
    const int bits = header.format == TypeDesc::UINT8    ? 8
                     : header.format == TypeDesc::UINT16 ? 16
                                                         : 32;
    const TypeDesc type = bits == 8    ? TypeDesc::UINT8
                          : bits == 16 ? TypeDesc::UINT16
                                       : TypeDesc::FLOAT;
    const int channels = header.nchannels;
    // The header is all we know so far: check what it claims before allocating anything.
    // The picture is read in strips of rows, so only one strip of the file's samples is
    // held beside the picture at a time.
    const std::int64_t sampleBytes = static_cast<std::int64_t>(type.size());
    std::uint64_t rowBytes = 0, pictureBytes = 0, needed = 0;
    const bool counted =
        CheckedProduct({header.width, channels, sampleBytes}, rowBytes) &&
        CheckedProduct({header.width, header.height, 4, sizeof(float)}, pictureBytes);
    // Each strip holds about 1 MiB of file samples. Example: a 1000-pixel row of 4 channels at 8
    // bits is 4000 bytes, and 1048576 / 4001 gives 262 rows. A row over 1 MiB still gives one row,
    // and a short picture is read in one strip.
    const std::int64_t stripRows =
        counted ? std::max<std::int64_t>(
                      1, std::min<std::int64_t>(
                             header.height, static_cast<std::int64_t>((1u << 20) / (rowBytes + 1))))
                : 1;
    std::uint64_t stripBytes = 0;
    // The limit covers the finished picture at 16 bytes per pixel plus one strip, and any product
    // or sum that would overflow counts as too large. For 1000 × 1000 pixels this is 16000000 +
    // 1048000 bytes.
    if (!counted || !CheckedProduct({static_cast<std::int64_t>(rowBytes), stripRows}, stripBytes) ||
        !CheckedSum(pictureBytes, stripBytes, needed) || needed > maxBytes) {
        error = path + ": " +
                OverLimitText("a picture of " + std::to_string(header.width) + " x " +
                                  std::to_string(header.height) + " pixels",
                              counted ? needed : ~std::uint64_t{0}, maxBytes);
        return false;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(stripBytes));
    // Full alpha in the file's own units, used when the file has no alpha channel.
    const float opaque = bits == 8 ? 255.0f : bits == 16 ? 65535.0f : 1.0f;
    // A header alpha channel in range is used. Otherwise the last channel is alpha for 2 channels
    // or for 4 and more, and pictures of 1 or 3 channels are opaque.
    const int alpha = header.alpha_channel >= 0 && header.alpha_channel < channels
                          ? header.alpha_channel
                          : (channels == 2 || channels >= 4 ? channels - 1 : -1);
    // These fields are set before any row is read, so a read that fails partway leaves a partial
    // picture beside the error.
    image.width = header.width;
    image.height = header.height;
    image.bits = bits;
    image.rgba.clear();
    for (std::int64_t top = 0; top < header.height; top += stripRows) {
        const std::int64_t rows = std::min<std::int64_t>(stripRows, header.height - top);
        // Rows are addressed in the data window's coordinates, from header.y on; the casts to int
        // fit because of the range check above.
        if (!in->read_scanlines(0, 0, header.y + static_cast<int>(top),
                                header.y + static_cast<int>(top + rows), 0, 0, channels, type,
                                raw.data())) {
            error = "cannot read " + path + ": " + in->geterror();
            return false;
        }
        // The picture grows with the rows that actually arrived, never past its own size.
        const std::size_t pixels = static_cast<std::size_t>(rows) * header.width;
        const std::size_t total = static_cast<std::size_t>(pictureBytes / sizeof(float));
        const std::size_t wanted = image.rgba.size() + pixels * 4;
        // Capacity at least doubles whenever it grows, but is capped at the whole picture's size.
        if (image.rgba.capacity() < wanted)
            image.rgba.reserve(std::min(total, std::max(wanted, 2 * image.rgba.capacity())));
        for (std::size_t p = 0; p < pixels; ++p) {
            float s[4] = {0, 0, 0, 0};
            auto sample = [&](int c) -> float {
                const std::size_t i = p * channels + static_cast<std::size_t>(c);
                if (bits == 8) return raw[i];
                if (bits == 16) {
                    std::uint16_t v;
                    // memcpy reads the sample regardless of how raw's bytes are aligned.
                    std::memcpy(&v, &raw[i * 2], 2);
                    return v;
                }
                float v;
                std::memcpy(&v, &raw[i * 4], 4);
                return v;
            };
            // One or two channels are grey, so the first channel fills red, green and blue. With
            // more channels, any past the third that are not alpha are dropped.
            if (channels < 3) {
                s[0] = s[1] = s[2] = sample(0);
            } else {
                s[0] = sample(0);
                s[1] = sample(1);
                s[2] = sample(2);
            }
            s[3] = alpha >= 0 ? sample(alpha) : opaque;
            image.rgba.insert(image.rgba.end(), s, s + 4);
        }
    }
    return true;
#endif
}

// If Commit is never reached, the PendingFile's destructor removes the temporary file.
bool WriteWorld(const std::string& path, const HostWorld& world, std::string& error) {
    PendingFile file;
    return file.Write(path, world, error) && file.Commit(error);
}

// An uncommitted temporary file is removed when the object goes away.
PendingFile::~PendingFile() {
    Discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)) {
    // Cleared so that only one object ever removes the file.
    other.temporary_.clear();
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        // The file this object still holds is removed before it takes over the other's.
        Discard();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
    }
    return *this;
}

void PendingFile::Discard() {
    if (!temporary_.empty()) RemoveFile(temporary_);
    temporary_.clear();
}

bool PendingFile::Write(const std::string& path, const HostWorld& world, std::string& error) {
    // A file left pending by an earlier Write is removed first. On failure nothing stays pending,
    // because WriteTemporaryFile leaves no file behind.
    Discard();
    std::vector<std::uint8_t> bytes;
    std::string temporary;
    if (!Encode(path, world, bytes, error) || !WriteTemporaryFile(path, bytes, temporary, error))
        return false;
    // Set only after the bytes are written and checked, so Commit never moves a partial file.
    target_ = path;
    temporary_ = temporary;
    return true;
}

bool PendingFile::Commit(std::string& error) {
    if (temporary_.empty()) {
        error = "cannot write " + target_ + ": nothing was written";
        return false;
    }
    if (!ReplaceFile(temporary_, target_, error)) {
        // The target keeps its old contents and the temporary file is removed, so a second Commit
        // reports that nothing was written.
        Discard();
        return false;
    }
    // Cleared so the destructor does not delete what now lies under the target's name.
    temporary_.clear();
    return true;
}

}  // namespace quivera
