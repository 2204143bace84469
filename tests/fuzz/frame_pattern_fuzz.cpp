// Sequence names: a pattern (the input's text up to its first zero byte) and frame
// numbers (the eight bytes after it). Whatever the pattern, the file a frame is given
// must read back as that frame, different frames must get different files, and a name
// without a pattern is its own file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/frame_pattern.h"
#include "tests/fuzz/fuzz_bytes.h"

namespace quivera {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& pattern, long long frame) {
    std::fprintf(stderr, "frame_pattern_fuzz: %s (pattern '%s', frame %lld)\n", what,
                 pattern.c_str(), frame);
    std::abort();
}

// Frame numbers as files may carry them: up to 18 digits either side of zero.
long long FrameNumber(FuzzBytes& bytes) {
    const std::uint64_t u = std::uint64_t{bytes.U32()} | std::uint64_t{bytes.U32()} << 32;
    constexpr long long kLimit = 999999999999999999;
    const long long magnitude = static_cast<long long>(u % (std::uint64_t{kLimit} + 1));
    return u >> 63 ? -magnitude : magnitude;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t length = end ? static_cast<std::size_t>(end - data) : size;
    const std::string pattern(reinterpret_cast<const char*>(data), length);
    FuzzBytes bytes(data + length, size - length);
    bytes.U8();  // the zero
    const long long a = FrameNumber(bytes);
    const long long b = FrameNumber(bytes);

    const std::string fileA = FrameFileName(pattern, a);
    if (!HasFramePattern(pattern)) {
        if (fileA != pattern) Fail("a name without a pattern changed", pattern, a);
        return 0;
    }
    if (a != b && fileA == FrameFileName(pattern, b)) Fail("two frames, one file", pattern, a);
    // Within a folder: the file's name reads back as its frame.
    const auto slash = pattern.find_last_of("/\\");
    const std::size_t nameBegin = slash == std::string::npos ? 0 : slash + 1;
    const std::string namePattern = pattern.substr(nameBegin);
    if (!HasFramePattern(namePattern)) return 0;  // the number is in a folder's name
    if (fileA.compare(0, nameBegin, pattern, 0, nameBegin) != 0)
        Fail("the folder changed", pattern, a);
    long long read = 0;
    if (!FrameOfName(namePattern, fileA.substr(nameBegin), read) || read != a)
        Fail("a frame's file does not read back as that frame", pattern, a);
    return 0;
}

}  // namespace quivera
