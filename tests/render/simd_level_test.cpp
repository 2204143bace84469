// The run-time choice of the vector level: what the machine supports, the names the
// environment variable takes, and the cap tests and fuzzers set.
#include "effect/render/simd/simd_level.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace quivera {

namespace {

TEST(SimdLevelTest, NamesRoundTripAndNothingElseParses) {
    for (SimdLevel level : kSimdLevels) {
        SimdLevel parsed = SimdLevel::kAvx512;
        ASSERT_TRUE(ParseSimdLevel(SimdLevelName(level), parsed)) << SimdLevelName(level);
        EXPECT_EQ(parsed, level);
    }
    SimdLevel untouched = SimdLevel::kSse2;
    for (const char* text : {"", "AVX2", "avx", "avx-512", "sse", "sse2 ", "none"})
        EXPECT_FALSE(ParseSimdLevel(text, untouched)) << '"' << text << '"';
    EXPECT_EQ(untouched, SimdLevel::kSse2);
}

TEST(SimdLevelTest, ProcessLevelIsCappedAtWhatTheMachineRuns) {
    const SimdLevel before = ProcessSimdLevel();
    for (SimdLevel level : kSimdLevels) {
        SetProcessSimdLevel(level);
        EXPECT_EQ(ProcessSimdLevel(), UsableSimdLevel(level));
        EXPECT_LE(static_cast<int>(ProcessSimdLevel()), static_cast<int>(MachineSimdLevel()));
    }
    SetProcessSimdLevel(before);
}

#ifdef __linux__
// The kernel lists in /proc/cpuinfo the features the processor has and that it enabled
// (it drops AVX flags when it does not save their state): a fact from outside our code.
TEST(SimdLevelTest, MachineLevelAgreesWithTheKernelsCpuFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        for (std::string flag; words >> flag;) flags.insert(flag);
        break;
    }
    ASSERT_FALSE(flags.empty());
    auto has = [&](const char* flag) { return flags.count(flag) != 0; };
    SimdLevel expected = SimdLevel::kScalar;
    if (has("sse2")) expected = SimdLevel::kSse2;
    if (has("avx") && has("avx2")) expected = SimdLevel::kAvx2;
    if (expected == SimdLevel::kAvx2 && has("avx512f") && has("avx512bw") && has("avx512dq") &&
        has("avx512vl"))
        expected = SimdLevel::kAvx512;
    EXPECT_EQ(MachineSimdLevel(), expected) << SimdLevelName(MachineSimdLevel());
}
#endif

}  // namespace

}  // namespace quivera
