#include "effect/render/simd/simd_level.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace quivera {

namespace {

constexpr const char* kNames[] = {"scalar",
#define QUIVERA_SIMD_LEVEL_NAME(enumerator, name, target) #name,
                                  QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_SIMD_LEVEL_NAME)
#undef QUIVERA_SIMD_LEVEL_NAME
};

// What the processor has and the operating system saves the registers of.
struct ProcessorFeatures {
    bool sse2 = false;
    bool avx2 = false;
    bool avx512 = false;  // Foundation, Doubleword/Quadword, Byte/Word, Vector Length
};

#if defined(__i386__) || defined(__x86_64__)
// XCR0: which register states the operating system saves on a context switch.
std::uint64_t EnabledRegisterStates() {
    std::uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

ProcessorFeatures ReadProcessorFeatures() {
    ProcessorFeatures f;
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
    f.sse2 = (d & bit_SSE2) != 0;
    // AVX state needs the processor's AVX and an operating system that enabled XSAVE and
    // saves the upper halves of the vector registers (XCR0 bits 1 and 2).
    constexpr unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
    if ((c & (kOsXsave | kAvx)) != (kOsXsave | kAvx)) return f;
    const std::uint64_t states = EnabledRegisterStates();
    if ((states & 0x6) != 0x6) return f;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
    constexpr unsigned kAvx2 = 1u << 5;
    f.avx2 = (b & kAvx2) != 0;
    // AVX-512 Foundation, Doubleword/Quadword, Byte/Word and Vector Length, with the
    // opmask and all 32 full-width registers saved (XCR0 bits 5, 6 and 7).
    constexpr unsigned kAvx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
    f.avx512 = (b & kAvx512) == kAvx512 && (states & 0xE0) == 0xE0;
    return f;
}
#else
ProcessorFeatures ReadProcessorFeatures() {
    return ProcessorFeatures{};
}
#endif

// Whether this machine runs the kernels of `level`.
bool Runs(SimdLevel level, const ProcessorFeatures& f) {
    switch (level) {
        case SimdLevel::kScalar:
            return true;
        case SimdLevel::kSse2:
            return f.sse2;
        case SimdLevel::kAvx2:
            return f.avx2;
        case SimdLevel::kAvx512:
            return f.avx512;
    }
    return false;
}

// The highest level whose own and lower levels' instructions the machine all has.
SimdLevel DetectSimdLevel() {
    const ProcessorFeatures features = ReadProcessorFeatures();
    SimdLevel best = SimdLevel::kScalar;
    for (SimdLevel level : kSimdLevels) {
        if (!Runs(level, features)) break;
        best = level;
    }
    return best;
}

SimdLevel Lower(SimdLevel a, SimdLevel b) {
    return static_cast<std::uint8_t>(a) < static_cast<std::uint8_t>(b) ? a : b;
}

SimdLevel InitialProcessLevel() {
    SimdLevel level = MachineSimdLevel();
    SimdLevel cap;
    if (const char* text = std::getenv("QUIVERA_SIMD");
        text != nullptr && ParseSimdLevel(text, cap))
        level = Lower(level, cap);
    return level;
}

// 0xFF until first use.
std::atomic<std::uint8_t> gProcessLevel{0xFF};

}  // namespace

const char* SimdLevelName(SimdLevel level) {
    const auto index = static_cast<std::size_t>(level);
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "unknown";
}

bool ParseSimdLevel(const char* name, SimdLevel& level) {
    for (SimdLevel candidate : kSimdLevels) {
        if (std::strcmp(name, SimdLevelName(candidate)) == 0) {
            level = candidate;
            return true;
        }
    }
    return false;
}

SimdLevel MachineSimdLevel() {
    static const SimdLevel level = DetectSimdLevel();
    return level;
}

SimdLevel UsableSimdLevel(SimdLevel requested) {
    return Lower(requested, MachineSimdLevel());
}

SimdLevel ProcessSimdLevel() {
    std::uint8_t level = gProcessLevel.load();
    if (level == 0xFF) {
        std::uint8_t expected = 0xFF;
        const auto initial = static_cast<std::uint8_t>(InitialProcessLevel());
        gProcessLevel.compare_exchange_strong(expected, initial);
        level = gProcessLevel.load();
    }
    return static_cast<SimdLevel>(level);
}

void SetProcessSimdLevel(SimdLevel level) {
    gProcessLevel.store(static_cast<std::uint8_t>(UsableSimdLevel(level)));
}

}  // namespace quivera
