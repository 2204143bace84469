// A test build of the plug-in module that names the vector level its renderer uses, on
// standard error as it loads ("vector level: avx2"). Our host cannot see the level of the
// module it drives, so the tests use this twin of the module, built from the same shell
// and renderer by the same compiler, to see QUIVERA_SIMD reach the module of every build.
// Nothing of this is in the shipped module.
#include <cstdio>

#include "effect/render/simd/simd_level.h"

namespace quivera {

namespace {

struct LevelAnnouncement {
    LevelAnnouncement() {
        std::fprintf(stderr, "vector level: %s\n", SimdLevelName(ProcessSimdLevel()));
        std::fflush(stderr);
    }
};

const LevelAnnouncement gAnnouncement;

}  // namespace

}  // namespace quivera
