/*
 * Reads pictures into float RGBA images and writes host worlds to files. The Windows build uses
 * its own PNG codec and byte-level file calls; other builds use OpenImageIO. Every write goes to a
 * temporary name beside the target and only a complete file is renamed over it, while CanWrite
 * uses that same name to probe the folder before rendering. The .qvraw format is encoded here on
 * every build, without the image libraries.
 */
#include "image_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "png_codec.h"
#include "text_win.h"
#else
#include <OpenImageIO/imageio.h>
#include <unistd.h>
#endif

namespace {

// Returns the lower-cased text after the last dot, or empty when there is no dot or the last dot
// lies in a folder name: "out/Frame.PNG" gives "png", "dir.v2/frame" gives "".
std::string Extension(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}

std::string TemporaryPath(const std::string& path) {
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    // For "a/b.png" in process 412 this gives "a/b.png.part412.png": the same folder, so the final
    // rename stays on one file system, and the same extension, so choosing the format by name
    // still works.
    return path + ".part" + std::to_string(pid) + "." + Extension(path);
}

#ifdef _WIN32
bool ReadFileBytes(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    FILE* f = _wfopen(Utf8ToWide(path).c_str(), L"rb");
    if (!f) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::uint8_t buffer[65536];
    std::size_t n;
    // fread returns zero both at end of file and on error; ferror afterwards tells the two apart.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) error = "cannot read " + path;
    return !failed;
}
#endif

bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
#ifdef _WIN32
    FILE* f = _wfopen(Utf8ToWide(path).c_str(), L"wb");
#else
    FILE* f = std::fopen(path.c_str(), "wb");
#endif
    if (!f) {
        error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close result is checked as well, since buffered data may fail only when it is flushed.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) error = "cannot write " + path;
    return written && closed;
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
    DeleteFileW(Utf8ToWide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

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

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> EncodeRaw(const HostWorld& world) {
    static const char kMagic[] = "QVRAW1\n";
    // Seven bytes: the magic text without its terminating zero.
    std::vector<std::uint8_t> out(kMagic, kMagic + 7);
    PutU32(out, static_cast<std::uint32_t>(world.Width()));
    PutU32(out, static_cast<std::uint32_t>(world.Height()));
    PutU32(out, static_cast<std::uint32_t>(world.BytesPerChannel()));
    // Origins go through a u32 cast, so a negative origin keeps its two's-complement bits and
    // reads back as i32.
    PutU32(out, static_cast<std::uint32_t>(world.World().origin_x));
    PutU32(out, static_cast<std::uint32_t>(world.World().origin_y));
    // Each row is copied without the world's row padding: width times bytes per pixel, e.g. 3
    // pixels at 2 bytes per channel give 24 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(world.Width()) * world.BytesPerPixel();
    for (A_long y = 0; y < world.Height(); ++y)
        out.insert(out.end(), world.Row(y), world.Row(y) + rowBytes);
    return out;
}

// Writes the file in the format its (temporary) name says.
bool WriteFormatted(const std::string& path, const std::string& ext, const HostWorld& world,
                    std::string& error) {
    if (ext == "qvraw") return WriteFileBytes(path, EncodeRaw(world), error);
#ifdef _WIN32
    (void)ext;
    std::vector<std::uint8_t> bytes;
    // 8-bit worlds become 8-bit PNGs; 16- and 32-bit worlds go out at 16 bits.
    Image image = ImageFromWorld(world, world.BytesPerChannel() == 1 ? 8 : 16);
    return EncodePng(image, bytes, error) && WriteFileBytes(path, bytes, error);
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
    // Any other width, including 32 bits for formats other than PNG, is written as float.
    const TypeDesc type = bits == 8    ? TypeDesc::UINT8
                          : bits == 16 ? TypeDesc::UINT16
                                       : TypeDesc::FLOAT;
    ImageSpec header(world.Width(), world.Height(), 4, type);
    header.attribute("oiio:UnassociatedAlpha", 1);
    const Image image = ImageFromWorld(world, bits);
    std::vector<std::uint8_t> data;
    // The image's float samples are repacked into the byte layout of type: copied as they are for
    // float, converted element by element (dropping any fraction) for 16 and 8 bits.
    if (bits == 32) {
        data.resize(image.rgba.size() * 4);
        std::memcpy(data.data(), image.rgba.data(), data.size());
    } else if (bits == 16) {
        std::vector<std::uint16_t> samples(image.rgba.begin(), image.rgba.end());
        data.resize(samples.size() * 2);
        std::memcpy(data.data(), samples.data(), data.size());
    } else {
        data.assign(image.rgba.begin(), image.rgba.end());
    }
    // The first failing step ends the chain, and the error text comes from the output object.
    if (!out->open(path, header) || !out->write_image(type, data.data()) || !out->close()) {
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

bool CanWrite(const std::string& path, std::string& error) {
    const std::string ext = Extension(path);
#ifdef _WIN32
    if (ext != "qvraw" && ext != "png") {
        error = "this build writes .png and .qvraw files, not '" + path + "'";
        return false;
    }
#else
    // Creating an output object is the test that OpenImageIO has a writer for this name's format.
    if (ext != "qvraw" && !OIIO::ImageOutput::create(path)) {
        error = "no image format for '" + path + "'";
        return false;
    }
#endif
    // Fail before rendering anything when the folder does not take files.
    const std::string probe = TemporaryPath(path);
    if (!WriteFileBytes(probe, {}, error)) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The empty probe is removed at once; only its creation mattered.
    RemoveFile(probe);
    return true;
}

bool ReadImage(const std::string& path, Image& image, std::string& error) {
#ifdef _WIN32
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes, error)) return false;
    if (!DecodePng(bytes.data(), bytes.size(), image, error)) {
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
    // Rejects empty pictures and any above 2^28 (268,435,456) pixels before buffers are sized from
    // the header.
    if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0 ||
        std::uint64_t(header.width) * std::uint64_t(header.height) > (1ull << 28)) {
        error = path + ": picture size out of range";
        return false;
    }
    // Every format other than 8- or 16-bit unsigned is requested as 32-bit float, which read_image
    // converts to.
    const int bits = header.format == TypeDesc::UINT8    ? 8
                     : header.format == TypeDesc::UINT16 ? 16
                                                         : 32;
    const TypeDesc type = bits == 8    ? TypeDesc::UINT8
                          : bits == 16 ? TypeDesc::UINT16
                                       : TypeDesc::FLOAT;
    const int channels = header.nchannels;
    std::vector<float> samples(std::size_t(header.width) * header.height * channels);
    // raw holds the samples interleaved per pixel in the chosen type; the loop below widens each
    // to float without rescaling, so an 8-bit 200 stays 200.0.
    std::vector<std::uint8_t> raw(samples.size() * type.size());
    if (!in->read_image(0, 0, 0, channels, type, raw.data())) {
        error = "cannot read " + path + ": " + in->geterror();
        return false;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (bits == 8) {
            samples[i] = raw[i];
        } else if (bits == 16) {
            std::uint16_t v;
            std::memcpy(&v, &raw[i * 2], 2);
            samples[i] = v;
        } else {
            std::memcpy(&samples[i], &raw[i * 4], 4);
        }
    }
    image.width = header.width;
    image.height = header.height;
    image.bits = bits;
    image.rgba.assign(std::size_t(header.width) * header.height * 4, 0.0f);
    const float opaque = bits == 8 ? 255.0f : bits == 16 ? 65535.0f : 1.0f;
    // Alpha is the channel the header names, else the last of a two- or four-plus-channel picture;
    // one- and three-channel pictures get full opacity at their scale (255, 65535 or 1).
    const int alpha = header.alpha_channel >= 0
                          ? header.alpha_channel
                          : (channels == 2 || channels >= 4 ? channels - 1 : -1);
    for (std::size_t p = 0; p < std::size_t(header.width) * header.height; ++p) {
        const float* s = &samples[p * channels];
        float* d = &image.rgba[p * 4];
        if (channels < 3) {
            // One- and two-channel pictures are grey: the first channel fills red, green and blue.
            d[0] = d[1] = d[2] = s[0];
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
        d[3] = alpha >= 0 ? s[alpha] : opaque;
    }
    return true;
#endif
}

bool WriteWorld(const std::string& path, const HostWorld& world, std::string& error) {
    const std::string temporary = TemporaryPath(path);
    if (!WriteFormatted(temporary, Extension(path), world, error)) {
        // Name the file the user asked for, not our temporary one.
        for (auto at = error.find(temporary); at != std::string::npos; at = error.find(temporary))
            error.replace(at, temporary.size(), path);
        RemoveFile(temporary);
        return false;
    }
    // On failure the temporary file is removed, so no partial file stays behind under either name.
    if (!ReplaceFile(temporary, path, error)) {
        RemoveFile(temporary);
        return false;
    }
    return true;
}
