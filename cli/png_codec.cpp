/*
 * Reads and writes PNG files as Image, whose pixels are four floats (red, green, blue, alpha)
 * holding the file's integer sample values. DecodePng walks the chunks checking each CRC, gathers
 * the header, palette, transparency and joined image data, and sizes every buffer from the header
 * in checked 64-bit arithmetic against `maxBytes` before it inflates, reverses the row filters and
 * expands each colour type to RGBA. EncodePng goes the other way with unfiltered rows of 8- or
 * 16-bit RGBA, one deflate stream and the chunks IHDR, IDAT and IEND. Both zlib loops feed zlib in
 * steps no larger than kZlibStep.
 */
#include "cli/png_codec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "cli/checked_size.h"
#include "cli/memory_limit.h"

namespace quivera {

namespace {

// The fixed eight bytes every PNG file starts with; DecodePng compares them and EncodePng writes
// them.
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// zlib counts in unsigned int (and uLong, 32 bits on Windows): feed it at most this much
// at a time.
constexpr std::size_t kZlibStep = 1u << 30;

// Inflates a zlib stream into `out`, which grows with the data actually inflated, up to
// exactly `expected` bytes: a stream that ends early or holds more is corrupt. A small
// file that claims a huge picture therefore costs no more than it really inflates to.
bool Inflate(const std::vector<std::uint8_t>& in, std::size_t expected,
             std::vector<std::uint8_t>& out, std::string& error) {
    // Value-initialized, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "cannot start the inflater";
        return false;
    }
    out.clear();
    std::size_t consumed = 0, produced = 0;
    std::uint8_t spill;  // one byte past the picture: room to see a stream that holds more
    int status = Z_OK;
    for (;;) {
        // A new piece of input is handed over only once zlib has used up the previous one, so
        // `consumed` counts bytes given to zlib, not bytes it has decoded.
        if (z.avail_in == 0 && consumed < in.size()) {
            const std::size_t step = std::min(in.size() - consumed, kZlibStep);
            z.next_in = const_cast<Bytef*>(in.data() + consumed);
            z.avail_in = static_cast<uInt>(step);
            consumed += step;
        }
        // Once all `expected` bytes are out, inflate is offered only the one spill byte: a stream
        // that writes into it holds more data than the picture.
        const bool full = produced == expected;
        if (full) {
            z.next_out = &spill;
            z.avail_out = 1;
        } else {
            if (produced == out.size())
                out.resize(std::min(expected, std::max<std::size_t>(2 * out.size(), 1u << 16)));
            z.next_out = out.data() + produced;
            z.avail_out = static_cast<uInt>(std::min(out.size() - produced, kZlibStep));
        }
        const uInt room = z.avail_out;
        status = inflate(&z, Z_NO_FLUSH);
        // room - avail_out is what this call wrote, whichever buffer it wrote into.
        const std::size_t wrote = room - z.avail_out;
        if (full && wrote != 0) {
            status = Z_DATA_ERROR;
            break;
        }
        produced += wrote;
        // Z_BUF_ERROR: no progress is possible, the input has run out before the end.
        if (status != Z_OK) break;
    }
    // Reached both on error and at the stream's end, so the inflater is released in either case.
    inflateEnd(&z);
    // Trims the buffer to what was really produced, so on failure `out` holds only the inflated
    // bytes.
    out.resize(produced);
    // Z_STREAM_END alone is not enough: a stream that ends before `expected` bytes fails as well.
    if (status != Z_STREAM_END || produced != expected) {
        error = "corrupt PNG (image data does not inflate to the picture's size)";
        return false;
    }
    return true;
}

// Deflates `in` (any size) into a zlib stream.
bool Deflate(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out,
             std::string& error) {
    z_stream z{};
    // Level 6, zlib's usual middle between speed and size.
    if (deflateInit(&z, 6) != Z_OK) {
        error = "cannot compress the picture";
        return false;
    }
    out.clear();
    std::size_t consumed = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.avail_in == 0 && consumed < in.size()) {
            const std::size_t step = std::min(in.size() - consumed, kZlibStep);
            z.next_in = const_cast<Bytef*>(in.data() + consumed);
            z.avail_in = static_cast<uInt>(step);
            consumed += step;
        }
        const std::size_t size = out.size();
        // Each round offers 64 KiB more room and the next line gives back whatever deflate left
        // unused, so `out` ends exactly at the compressed size.
        out.resize(size + (1u << 16));
        z.next_out = out.data() + size;
        z.avail_out = 1u << 16;
        // Z_FINISH is asked for only once every byte has been handed over and taken in, and from
        // then on at each call until Z_STREAM_END.
        status = deflate(&z, consumed == in.size() && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.resize(out.size() - z.avail_out);
        if (status == Z_BUF_ERROR) status = Z_OK;  // no progress this round: feed more
    }
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        error = "cannot compress the picture";
        return false;
    }
    return true;
}

// Big-endian, as PNG stores every chunk length, CRC and header field.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The PNG Paeth predictor from left a, above b and upper-left c; ties prefer a, then b. E.g. a 10,
// b 20, c 15: p is 15, the distances are 5, 5 and 0, so c is chosen.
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
        // Row y begins at y * (stride + 1): for stride 4 the second row starts at byte 5 with its
        // filter byte.
        std::uint8_t* line = &raw[y * (stride + 1)];
        const std::uint8_t filter = line[0];
        std::uint8_t* cur = line + 1;
        // The first row has no row above, so b and c read as zero there.
        const std::uint8_t* prev = y > 0 ? &raw[(y - 1) * (stride + 1) + 1] : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // `a` and `c` are the bytes one pixel to the left, bpp bytes back; bpp is at least 1,
            // so sub-byte depths use the previous byte.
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
                    // Integer halving rounds down: a of 3 and b of 4 add 3.
                    add = (a + b) / 2;
                    break;
                case 4:
                    add = Paeth(a, b, c);
                    break;
                default:
                    error = "corrupt PNG (unknown row filter)";
                    return false;
            }
            // Adds modulo 256 through the uint8_t cast, as the filters are defined on bytes.
            cur[i] = static_cast<std::uint8_t>(cur[i] + add);
        }
    }
    return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* data, std::size_t size, Image& image, std::string& error,
               std::uint64_t maxBytes) {
    // The size is tested first, so a buffer shorter than the signature is refused without reading
    // past it.
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    std::uint32_t width = 0, height = 0;
    int depth = 0, colorType = -1;
    bool haveHeader = false, ended = false;
    std::vector<std::uint8_t> idat, palette, transparency;
    std::size_t at = 8;
    // A chunk needs 12 bytes besides its body (length, type and CRC); trailing bytes shorter than
    // that, and everything after IEND, are ignored.
    while (at + 12 <= size && !ended) {
        const std::uint32_t length = ReadU32(data + at);
        // at + 12 <= size holds here, so size - at - 12 cannot wrap.
        if (length > size - at - 12) {
            error = "corrupt PNG (chunk runs past the end of the file)";
            return false;
        }
        const std::uint8_t* type = data + at + 4;
        const std::uint8_t* body = data + at + 8;
        const std::uint32_t crc = ReadU32(body + length);
        // Type and body apart: length + 4 could wrap in 32 bits.
        if (crc32(crc32(crc32(0, nullptr, 0), type, 4), body, length) != crc) {
            error = "corrupt PNG (checksum mismatch)";
            return false;
        }
        // An IHDR of another length is passed over like an unknown chunk; unknown chunks are still
        // checksummed before being skipped.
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
            // A later PLTE or tRNS replaces an earlier one, while every IDAT is appended in file
            // order.
            palette.assign(body, body + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            transparency.assign(body, body + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            idat.insert(idat.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += 12 + length;
    }
    if (!haveHeader || idat.empty()) {
        error = "corrupt PNG (no header or no image data)";
        return false;
    }
    // Palette pictures (type 3) have one channel, the index, which is expanded through `palette`
    // below.
    int channels = 0;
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
    // Depths below 8 are accepted only for grey and palette, 16 for every type but palette.
    const bool depthOk =
        depth == 8 || depth == 16 ||
        ((colorType == 0 || colorType == 3) && (depth == 1 || depth == 2 || depth == 4));
    if (!depthOk || (colorType == 3 && depth == 16)) {
        error = "unsupported PNG bit depth";
        return false;
    }
    // Everything below is sized from the header, which is outside data: in 64 bits, checked,
    // and against the memory limit before anything is allocated.
    const std::int64_t bitsPerPixel = std::int64_t{channels} * depth;
    std::uint64_t rowBits = 0, rawBytes = 0, pictureBytes = 0, needed = 0;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        !CheckedProduct({std::int64_t{width}, bitsPerPixel}, rowBits)) {
        error = "PNG size out of range";
        return false;
    }
    // Rows round up to whole bytes: a 10-pixel row of 1-bit grey holds 10 bits and takes 2 bytes.
    const std::uint64_t stride = (rowBits + 7) / 8;
    // `needed` counts the inflated rows, one filter byte each, plus 16 bytes per RGBA float pixel:
    // 100 x 100 at 8-bit RGBA needs 401 * 100 + 160000 = 200100 bytes.
    if (!CheckedProduct({static_cast<std::int64_t>(stride + 1), std::int64_t{height}}, rawBytes) ||
        !CheckedProduct({std::int64_t{width}, std::int64_t{height}, 4, sizeof(float)},
                        pictureBytes) ||
        !CheckedSum(rawBytes, pictureBytes, needed) || needed > maxBytes) {
        // When `needed` is still zero, as after a product that did not fit, the message shows the
        // largest 64-bit value instead.
        error = OverLimitText(
            "a picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels",
            needed ? needed : ~std::uint64_t{0}, maxBytes);
        return false;
    }
    // Also held to ptrdiff_t, so the size_t casts and vector sizes below stay within what the
    // program can address on 32-bit builds.
    if (needed > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max())) {
        error = "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels needs " + ByteCountText(needed) + ", more than this " +
                std::to_string(8 * sizeof(void*)) + "-bit program can address";
        return false;
    }
    // Filters work per byte and look one pixel back: 8-bit RGB gives 3, 16-bit RGBA 8, and every
    // sub-byte depth 1.
    const std::size_t bpp = static_cast<std::size_t>(std::max<std::int64_t>(1, bitsPerPixel / 8));
    std::vector<std::uint8_t> raw;
    if (!Inflate(idat, static_cast<std::size_t>(rawBytes), raw, error)) return false;
    if (!Unfilter(raw, static_cast<std::size_t>(stride), height, bpp, error)) return false;

    image.width = static_cast<A_long>(width);
    image.height = static_cast<A_long>(height);
    // Sub-byte depths are scaled to 8 bits below, so the picture is always 8 or 16 bits.
    image.bits = depth == 16 ? 16 : 8;
    image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0.0f);
    // Alpha for types without an alpha channel: fully opaque at the picture's depth.
    const float opaque = depth == 16 ? 65535.0f : 255.0f;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row =
            &raw[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride + 1) + 1];
        auto sample = [&](std::size_t index) -> std::uint32_t {  // index-th sample of the row
            if (depth == 16) return std::uint32_t{row[index * 2]} << 8 | row[index * 2 + 1];
            if (depth == 8) return row[index];
            const std::size_t bit = index * static_cast<std::size_t>(depth);
            // Sub-byte samples are packed from the high bit: at depth 2, sample 5 starts at bit
            // 10, in byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
            return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
        };
        for (std::uint32_t x = 0; x < width; ++x) {
            float* out = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            if (colorType == 3) {
                const std::uint32_t entry = sample(x);
                // Each palette entry is three bytes, so index 2 needs at least 9 palette bytes; a
                // missing or short palette is refused at the first pixel that reaches past it.
                if (entry * 3 + 2 >= palette.size()) {
                    error = "corrupt PNG (palette index out of range)";
                    return false;
                }
                out[0] = palette[entry * 3];
                out[1] = palette[entry * 3 + 1];
                out[2] = palette[entry * 3 + 2];
                // Entries beyond the tRNS data stay opaque.
                out[3] = entry < transparency.size() ? transparency[entry] : 255.0f;
                continue;
            }
            const std::size_t base = std::size_t{x} * static_cast<std::size_t>(channels);
            if (channels <= 2) {
                std::uint32_t grey = sample(base);
                // Stretches 1-, 2- and 4-bit grey to 0..255: at depth 2 the value 1 becomes 85 and
                // 3 becomes 255.
                if (depth < 8) grey = grey * 255 / ((1u << depth) - 1);
                out[0] = out[1] = out[2] = static_cast<float>(grey);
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
    // Only the depths that the header written below can state for RGBA are accepted.
    if (image.bits != 8 && image.bits != 16) {
        error = "PNG holds 8 or 16 bits per channel";
        return false;
    }
    if (image.width <= 0 || image.height <= 0) {
        error = "a PNG cannot hold an empty picture";
        return false;
    }
    const std::size_t bytesPerSample = image.bits / 8;
    std::size_t stride = 0, rawBytes = 0;
    // The stride is width * 4 samples * 1 or 2 bytes; CheckedBytes refuses a product that does not
    // fit.
    if (!CheckedBytes({image.width, 4, static_cast<std::int64_t>(bytesPerSample)}, stride) ||
        !CheckedBytes({static_cast<std::int64_t>(stride) + 1, image.height}, rawBytes)) {
        error = "the picture is too large for this build";
        return false;
    }
    std::vector<std::uint8_t> raw(rawBytes);
    for (A_long y = 0; y < image.height; ++y) {
        std::uint8_t* line = &raw[static_cast<std::size_t>(y) * (stride + 1)];
        // Filter 0 on every row keeps encoding simple; deflate alone does the compressing.
        line[0] = 0;  // no filter
        const float* samples = &image.rgba[static_cast<std::size_t>(y) * image.width * 4];
        for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * 4; ++i) {
            // The conversion truncates toward zero, so 127.9 is written as 127; for 8 bits only
            // the low byte is kept.
            const auto v = static_cast<std::uint32_t>(samples[i]);
            if (bytesPerSample == 2) {
                // 16-bit samples go high byte first, as PNG stores them: 4660 is written as 18
                // then 52.
                line[1 + i * 2] = static_cast<std::uint8_t>(v >> 8);
                line[2 + i * 2] = static_cast<std::uint8_t>(v);
            } else {
                line[1 + i] = static_cast<std::uint8_t>(v);
            }
        }
    }
    std::vector<std::uint8_t> packed;
    if (!Deflate(raw, packed, error)) return false;
    // PNG caps a chunk's length at 2^31 - 1, and all the data goes into one IDAT.
    if (packed.size() > 0x7FFFFFFFu) {
        error = "the picture is too large for one PNG chunk";
        return false;
    }

    out.assign(kSignature, kSignature + 8);
    auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& body) {
        PutU32(out, static_cast<std::uint32_t>(body.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body.begin(), body.end());
        // The CRC covers type and body, starting at `start`, but not the length.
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

}  // namespace quivera
