// How much memory quivera-render may spend on pictures and pixel worlds (--max-memory).
// Sizes read from files are checked against it before anything is allocated, so a small
// file whose header claims a huge picture is refused instead of exhausting the machine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quivera {

// 4 GiB on 64-bit builds (a 32-bit float picture of 16384 x 16384 alone is 4 GiB), 1 GiB
// on 32-bit ones, whose whole address space is 2 to 4 GiB.
constexpr std::uint64_t kDefaultMaxMemory = sizeof(void*) >= 8 ? 4ull << 30 : 1ull << 30;

// "12 KiB", "4097 MiB", "150 GiB": exact enough to tell a need from a limit near it.
inline std::string ByteCountText(std::uint64_t bytes) {
    char text[32];
    if (bytes >= (100ull << 30))
        std::snprintf(text, sizeof text, "%llu GiB",
                      static_cast<unsigned long long>((bytes + (1ull << 30) - 1) >> 30));
    else if (bytes >= (1ull << 20))
        std::snprintf(text, sizeof text, "%llu MiB",
                      static_cast<unsigned long long>((bytes + (1ull << 20) - 1) >> 20));
    else
        std::snprintf(text, sizeof text, "%llu KiB",
                      static_cast<unsigned long long>((bytes + 1023) >> 10));
    return text;
}

// "<what> needs 8192 MiB, more than the memory limit of 4096 MiB (see --max-memory)"; a need
// too large to count is said so.
inline std::string OverLimitText(const std::string& what, std::uint64_t needed,
                                 std::uint64_t limit) {
    const std::string need =
        needed == ~std::uint64_t{0} ? "more memory than can be counted" : ByteCountText(needed);
    return what + " needs " + need + ", more than the memory limit of " + ByteCountText(limit) +
           " (see --max-memory)";
}

}  // namespace quivera
