// Our PNG decoder (the Windows builds' reader). Every chunk's checksum is made right before
// decoding, so that mutations get past it to the chunk walk, the inflater and the row
// filters; under libFuzzer a custom mutator also mutates the inflated rows themselves and
// deflates them again. A picture that decodes must have the size its header gives, and
// what we encode from it must decode to the same samples.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cli/png_codec.h"

namespace quivera {

namespace {

// Large enough for every seed and most mutations, small enough that the fuzzer's memory
// limit is never reached.
constexpr std::uint64_t kMaxBytes = 64u << 20;

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// Recomputes the checksum of every whole chunk after the signature.
void FixChecksums(std::vector<std::uint8_t>& file) {
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = ReadU32(&file[at]);
        if (length > file.size() - at - 12) break;
        PutU32(&file[at + 8 + length],
               static_cast<std::uint32_t>(crc32(0, &file[at + 4], static_cast<uInt>(length + 4))));
        at += 12 + std::size_t{length};
    }
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "png_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file(data, data + size);
    FixChecksums(file);
    Image image;
    std::string error;
    if (!DecodePng(file.data(), file.size(), image, error, kMaxBytes)) {
        if (error.empty()) Fail("refused without a reason");
        return 0;
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        Fail("decoded picture does not match its size");
    const float top = image.bits == 16 ? 65535.0f : 255.0f;
    for (const float v : image.rgba)
        if (!(v >= 0.0f && v <= top)) Fail("sample outside the picture's range");
    std::vector<std::uint8_t> encoded;
    if (!EncodePng(image, encoded, error)) Fail("cannot encode a decoded picture");
    Image again;
    if (!DecodePng(encoded.data(), encoded.size(), again, error, kMaxBytes) ||
        again.rgba != image.rgba || again.width != image.width || again.height != image.height)
        Fail("what we encode does not decode to the same samples");
    return 0;
}

#ifdef QUIVERA_LIBFUZZER

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// Inflates at most `limit` bytes; false when the stream is not whole.
bool InflateSome(const std::vector<std::uint8_t>& in, std::size_t limit,
                 std::vector<std::uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    out.resize(limit);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

// Mutates the inflated image data of a PNG and rebuilds the file around it: a mutation
// of the compressed bytes alone rarely survives the inflater.
bool MutateRows(std::vector<std::uint8_t>& file, std::size_t maxSize) {
    std::vector<std::uint8_t> before, idat, after;
    std::size_t at = 8;
    if (file.size() < 8) return false;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = ReadU32(&file[at]);
        if (length > file.size() - at - 12) return false;
        const bool isData = std::equal(&file[at + 4], &file[at + 8], "IDAT");
        std::vector<std::uint8_t>& other = idat.empty() ? before : after;
        if (isData)
            idat.insert(idat.end(), &file[at + 8], &file[at + 8] + length);
        else
            other.insert(other.end(), &file[at], &file[at + 12 + length]);
        at += 12 + std::size_t{length};
    }
    std::vector<std::uint8_t> rows;
    if (idat.empty() || !InflateSome(idat, 1u << 16, rows)) return false;
    const std::size_t room = rows.size() + 64;
    rows.resize(room);
    rows.resize(LLVMFuzzerMutate(rows.data(), room - 64, room));
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size())) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::vector<std::uint8_t> rebuilt(file.begin(), file.begin() + 8);
    rebuilt.insert(rebuilt.end(), before.begin(), before.end());
    std::uint8_t length[4];
    PutU32(length, static_cast<std::uint32_t>(packed.size()));
    rebuilt.insert(rebuilt.end(), length, length + 4);
    rebuilt.insert(rebuilt.end(), {'I', 'D', 'A', 'T'});
    rebuilt.insert(rebuilt.end(), packed.begin(), packed.end());
    rebuilt.insert(rebuilt.end(), 4, 0);  // the checksum is fixed before decoding
    rebuilt.insert(rebuilt.end(), after.begin(), after.end());
    if (rebuilt.size() > maxSize) return false;
    file.swap(rebuilt);
    return true;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t maxSize, unsigned seed) {
    std::vector<std::uint8_t> file(data, data + size);
    if (seed % 2 == 0 && MutateRows(file, maxSize)) {
        std::copy(file.begin(), file.end(), data);
        return file.size();
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

#endif

}  // namespace quivera
