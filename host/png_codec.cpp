/*
 * Reads and writes PNG pictures for the host, using zlib for inflation, deflation and checksums.
 * DecodePng walks the chunks, verifying each checksum, and gathers the header, palette,
 * transparency and concatenated image data. It then inflates the data, undoes the row filters and
 * expands every pixel to four float channels on a 0–255 or 0–65535 scale. EncodePng does the
 * reverse for 8- or 16-bit RGBA: it packs unfiltered rows, deflates them and writes the signature
 * followed by header, data and end chunks. Both report problems through the error string and
 * return false.
 */
#include "png_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Compared byte for byte with the first eight bytes of a file, and written first by EncodePng.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Refuse pictures whose decoded size alone would exhaust memory.
constexpr std::uint64_t kMaxPixels = 1ull << 28;

// Chunk lengths, checksums and header fields are big-endian; e.g. bytes 0,0,1,2 read as 258.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// Predicts from the left (a), above (b) and upper-left (c) neighbours, picking whichever is
// closest to a + b - c, with ties going to a, then b. Example: a=10, b=20, c=15 gives p=15 and
// distances 5, 5 and 0, so c wins.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Reverses the per-row filters in place; rows are 1 + stride bytes (filter byte first).
bool Unfilter(std::vector<std::uint8_t>& raw, std::size_t stride, std::size_t rows, std::size_t bpp,
              std::string& error) {
    for (std::size_t y = 0; y < rows; ++y) {
        // Each row occupies stride + 1 bytes in raw, so row y starts at y * (stride + 1) and its
        // pixel bytes begin one past that.
        std::uint8_t* line = &raw[y * (stride + 1)];
        const std::uint8_t filter = line[0];
        std::uint8_t* cur = line + 1;
        // Rows are restored top to bottom, so prev already holds reconstructed bytes. The first
        // row has no row above, and its upper neighbours count as zero.
        const std::uint8_t* prev = y > 0 ? &raw[(y - 1) * (stride + 1) + 1] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours lie a whole pixel back (bpp bytes), or are zero inside the first pixel.
            // Below 8 bits, bpp is 1, so the byte just before is used.
            const int a = i >= bpp ? cur[i - bpp] : 0;
            const int b = prev ? prev[i] : 0;
            const int c = prev && i >= bpp ? prev[i - bpp] : 0;
            int add = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    add = a;
                    break;
                case 2:
                    add = b;
                    break;
                case 3:
                    add = (a + b) / 2;
                    break;
                case 4:
                    add = Paeth(a, b, c);
                    break;
                default:
                    error = "corrupt PNG (unknown row filter)";
                    return false;
            }
            // The cast makes the addition wrap modulo 256, as the filters expect.
            cur[i] = static_cast<std::uint8_t>(cur[i] + add);
        }
    }
    return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, Image& image, std::string& error) {
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    std::uint32_t width = 0, height = 0;
    int depth = 0, colorType = -1;
    bool haveHeader = false, ended = false;
    std::vector<std::uint8_t> idat, palette, transparency;
    std::size_t at = 8;
    // The loop stops at IEND or when fewer than 12 bytes (length, type, checksum) remain. Bytes
    // after IEND are ignored.
    while (at + 12 <= size && !ended) {
        const std::uint32_t length = ReadU32(data + at);
        // Comparing against the space left, rather than adding, keeps a huge length from
        // overflowing at + 12 + length.
        if (length > size - at - 12) {
            error = "corrupt PNG (chunk runs past the end of the file)";
            return false;
        }
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = data + at + 8;
        const std::uint32_t crc = ReadU32(body + length);
        // The checksum covers type and body, hence length + 4 bytes starting at the type.
        if (crc32(crc32(0, nullptr, 0), type, length + 4) != crc) {
            error = "corrupt PNG (checksum mismatch)";
            return false;
        }
        if (std::memcmp(type, "IHDR", 4) == 0 && length == 13) {
            width = ReadU32(body);
            height = ReadU32(body + 4);
            depth = body[8];
            colorType = body[9];
            if (body[10] != 0 || body[11] != 0) {
                error = "unsupported PNG compression or filter method";
                return false;
            }
            if (body[12] != 0) {
                error = "interlaced PNG files are not supported by this build";
                return false;
            }
            haveHeader = true;
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(body, body + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            transparency.assign(body, body + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Image data may be split over many chunks; they are joined in file order before
            // inflating.
            idat.insert(idat.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        // Any other chunk type is passed over by stepping across its length, type, body and
        // checksum.
        at += 12 + length;
    }
    if (!haveHeader || idat.empty()) {
        error = "corrupt PNG (no header or no image data)";
        return false;
    }
    int channels = 0;
    // Colour types map to samples per pixel: grey 1, RGB 3, palette index 1, grey with alpha 2,
    // RGBA 4.
    switch (colorType) {
        case 0:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 3:
            channels = 1;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            error = "unsupported PNG colour type";
            return false;
    }
    // 8 and 16 bits suit every colour type; 1, 2 and 4 suit only grey and palette, and palette may
    // not use 16.
    const bool depthOk =
        depth == 8 || depth == 16 ||
        ((colorType == 0 || colorType == 3) && (depth == 1 || depth == 2 || depth == 4));
    if (!depthOk || (colorType == 3 && depth == 16)) {
        error = "unsupported PNG bit depth";
        return false;
    }
    // The product is taken in 64 bits so large dimensions cannot wrap before the kMaxPixels test.
    if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPixels) {
        error = "PNG size out of range";
        return false;
    }
    const std::size_t bitsPerPixel = static_cast<std::size_t>(channels) * depth;
    // Bytes per row round up: 100 pixels of 2-bit grey take 200 bits, stored in 25 bytes, while
    // 100 RGB pixels at 16 bits take 600 bytes.
    const std::size_t stride = (width * bitsPerPixel + 7) / 8;
    // This is the filter distance in bytes, at least 1: RGBA at 8 bits gives 4, RGBA at 16 gives
    // 8, and depths below 8 give 1.
    const std::size_t bpp = std::max<std::size_t>(1, bitsPerPixel / 8);
    std::vector<std::uint8_t> raw((stride + 1) * height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // Inflated data must fill raw exactly, one filter byte plus stride per row; anything shorter
    // or longer is refused.
    if (uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        rawSize != raw.size()) {
        error = "corrupt PNG (image data does not inflate to the picture's size)";
        return false;
    }
    if (!Unfilter(raw, stride, height, bpp, error)) return false;

    image.width = static_cast<A_long>(width);
    image.height = static_cast<A_long>(height);
    // Depths below 8 come out on the 8-bit scale: grey is stretched and palette entries are 8-bit
    // already.
    image.bits = depth == 16 ? 16 : 8;
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0.0f);
    const float opaque = depth == 16 ? 65535.0f : 255.0f;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &raw[y * (stride + 1) + 1];
        // Reads sample number index of the current row: two big-endian bytes at 16 bits, one byte
        // at 8, or a bit field packed from the most significant end at 1, 2 or 4 bits. E.g. at
        // depth 2, index 5 starts at bit 10, in byte 1, shifted right by 4.
        auto sample = [&](std::uint32_t index) -> std::uint32_t {  // index-th sample of the row
            if (depth == 16) return std::uint32_t{row[index * 2]} << 8 | row[index * 2 + 1];
            if (depth == 8) return row[index];
            const std::uint32_t bit = index * depth;
            return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        };
        for (std::uint32_t x = 0; x < width; ++x) {
            float* out = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            if (colorType == 3) {
                const std::uint32_t entry = sample(x);
                // An index whose three palette bytes would run past the palette is refused.
                if (entry * 3 + 2 >= palette.size()) {
                    error = "corrupt PNG (palette index out of range)";
                    return false;
                }
                out[0] = palette[entry * 3];
                out[1] = palette[entry * 3 + 1];
                out[2] = palette[entry * 3 + 2];
                // Entries beyond the transparency list are opaque at 255.
                out[3] = entry < transparency.size() ? transparency[entry] : 255.0f;
                continue;
            }
            const std::uint32_t base = x * static_cast<std::uint32_t>(channels);
            if (channels <= 2) {
                std::uint32_t grey = sample(base);
                // Widens low-depth grey to 0–255: at 2 bits, a value of 1 becomes 85 and 3 becomes
                // 255.
                if (depth < 8) grey = grey * 255 / ((1u << depth) - 1);
                out[0] = out[1] = out[2] = static_cast<float>(grey);
                // Without an alpha sample, the pixel is fully opaque on the depth's scale.
                out[3] = channels == 2 ? static_cast<float>(sample(base + 1)) : opaque;
            } else {
                out[0] = static_cast<float>(sample(base));
                out[1] = static_cast<float>(sample(base + 1));
                out[2] = static_cast<float>(sample(base + 2));
                out[3] = channels == 4 ? static_cast<float>(sample(base + 3)) : opaque;
            }
        }
    }
    return true;
}

bool EncodePng(const Image& image, std::vector<std::uint8_t>& out, std::string& error) {
    // Only 8- and 16-bit pictures are accepted, and the file is always written as RGBA.
    if (image.bits != 8 && image.bits != 16) {
        error = "PNG holds 8 or 16 bits per channel";
        return false;
    }
    if (image.width <= 0 || image.height <= 0) {
        error = "a PNG cannot hold an empty picture";
        return false;
    }
    const std::size_t bytesPerSample = image.bits / 8;
    // There are four channels per pixel, so an 8-bit row of 10 pixels holds 40 bytes and a 16-bit
    // one holds 80.
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4 * bytesPerSample;
    std::vector<std::uint8_t> raw((stride + 1) * image.height);
    for (A_long y = 0; y < image.height; ++y) {
        std::uint8_t* line = &raw[static_cast<std::size_t>(y) * (stride + 1)];
        line[0] = 0;  // no filter
        for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * 4; ++i) {
            // Channel values are truncated to integers and only their low 8 or 16 bits are stored;
            // 16-bit samples are written high byte first.
            const auto v = static_cast<std::uint32_t>(
                image.rgba[static_cast<std::size_t>(y) * image.width * 4 + i]);
            if (bytesPerSample == 2) {
                line[1 + i * 2] = static_cast<std::uint8_t>(v >> 8);
                line[2 + i * 2] = static_cast<std::uint8_t>(v);
            } else {
                line[1 + i] = static_cast<std::uint8_t>(v);
            }
        }
    }
    // compressBound gives the worst-case deflated size, so compress2 at level 6 has room; the
    // buffer is then cut to the real size.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) !=
        Z_OK) {
        error = "cannot compress the picture";
        return false;
    }
    packed.resize(packedSize);

    out.assign(kSignature, kSignature + 8);
    // Each chunk is written as a big-endian length, the type, the body, and a checksum over the
    // type and body bytes just appended.
    auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& body) {
        PutU32(out, static_cast<std::uint32_t>(body.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body.begin(), body.end());
        PutU32(out, crc32(crc32(0, nullptr, 0), &out[start], static_cast<uInt>(body.size() + 4)));
    };
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(image.width));
    PutU32(header, static_cast<std::uint32_t>(image.height));
    header.push_back(static_cast<std::uint8_t>(image.bits));
    header.insert(header.end(), {6, 0, 0, 0});  // RGBA, deflate, adaptive filters, no interlace
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return true;
}
