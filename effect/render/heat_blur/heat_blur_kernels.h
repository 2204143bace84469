// What the heat blur's and the heat-map smoothing's reference code (heat_blur.cpp) shares
// with their vector kernels (heat_blur_vector.cpp and heat_map_smoothing_vector.cpp, each
// compiled once per level), and the tables of each level's kernels.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/image_view.h"
#include "effect/render/simd/simd_dispatch.h"

namespace quivera {

namespace heat_blur_detail {

// Both filters run their box twice; the second round filters the first one's result.
constexpr int kRounds = 2;
// The heat blur carries two channels per table: alpha and red, then green and blue.
constexpr int kBlurLanes = 2;
// Softness above this gives a box larger than any frame; keeps the index math in range.
constexpr std::int64_t kMaxHalfSize = std::int64_t{1} << 24;
// Table positions of the heat blur are clamped into this range before their integer
// conversion: past the last entry every lookup reads the last entry anyway.
constexpr double kMinTablePosition = -2.0;
constexpr double kMaxTablePosition = 1073741824.0;  // 2^30
// Integer channels are stored truncated, but a value the tables carried a few ulps below
// a whole number (even an untouched 200 comes back as 199.99999999999997 after scaling
// to 0..1 and back) must keep that whole number. Table rounding stays far below this
// fraction of a channel level for any frame we render.
//
// This is a deliberate mend, not an oversight: storing value x full scale truncated, and
// nothing more, would lower 24 of the 256 8-bit levels (448 of the 16-bit ones) by one
// wherever they pass through unblurred, although a pixel whose heat is 1 or less keeps its
// value. So the store adds this tolerance, and pixels that are not blurred are copied.
constexpr double kStoreTolerance = 1.0 / 256.0;

inline std::int64_t HalfSize(float heatSoftness) {
    const float half = (heatSoftness + 1.0f) * 0.5f;
    if (half >= static_cast<float>(kMaxHalfSize)) return kMaxHalfSize;
    return static_cast<std::int64_t>(half);
}

// Turns row prefix sums (`Lanes` values per pixel) into a summed-area table by adding to
// every entry the entry above it, from the top row down, in bands of columns.
template <int Lanes>
void AccumulateColumns(double* table, std::int32_t width, std::int32_t height);

// Entries on each side of a ring row's window: columns -2 and -1 read 0, columns width
// and width + 1 the last column, so that no read near an edge needs a rule of its own.
constexpr std::int32_t kRingPad = 2;

// How the vector heat blur (heat_blur_vector.h) divides a frame: blocks of rows, one per
// worker, each filtered in tiles of columns through a ring of table rows; and strips of
// columns for the passes that carry the tables down to each block's first rows.
struct BlurPlan {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Some pixel's heat value exceeds 1; without one, both rounds keep every pixel.
    bool blurs = false;
    // The rings fit the memory of a frame; else the reference filters the frame (only
    // boxes far larger than any heat amount gives need that).
    bool fits = false;
    // Every box read of a pixel in row r lies within table rows r - reach .. r + reach,
    // and likewise for columns.
    std::int32_t reach = 0;
    std::int32_t ringRows = 0;
    std::int32_t ringColumns = 0;          // table columns of the widest tile's window
    std::vector<std::int32_t> blockBegin;  // first row of each block, then the height
    std::vector<std::int32_t> tileBegin;   // first column of each tile, then the width
    std::vector<std::int32_t> stripBegin;  // first column of each strip, then the width
    // Pixels whose heat exceeds 1 in the rows before each row, then in the frame.
    std::vector<std::int64_t> blurredBefore;

    // Element counts of the buffers the vector blur allocates for this plan (when it fits).
    struct Counts {
        std::size_t blurred = 0;        // doubles: four per blurred pixel, and one pixel more
        std::size_t checkpoints = 0;    // doubles: per round and block, a table row
        std::size_t stripCarries = 0;   // doubles: per round, row and strip, a running sum
        std::size_t stripCounts = 0;    // per row and strip
        std::size_t rings = 0;          // doubles: per block, ringRows x ringColumns entries
        std::size_t rowPointers = 0;    // per table row the blocks make
        std::size_t windowCarries = 0;  // doubles: two running sums per table row made
        std::size_t windowCounts = 0;   // two per table row made
        std::size_t rowCounts = 0;      // per row
        std::size_t zeros = 0;          // doubles: a ring row
        std::size_t above = 0;          // doubles: two table rows of the frame's width
    } counts;
};

// The plan for a frame of this size and smoothed heat map, for the process's workers.
BlurPlan PlanHeatBlur(const float* smoothedHeat, std::int32_t width, std::int32_t height);

template <class Depth>
inline double LoadChannel(typename Depth::Channel channel) {
    const double value = static_cast<double>(channel) * Depth::kBlurLoadScale;
    // One NaN or infinity would spread through the tables to every pixel below and to
    // the right of it.
    return std::isfinite(value) ? value : 0.0;
}

template <class Depth>
inline typename Depth::Channel StoreChannel(double value) {
    if (Depth::kIntegerChannels)
        return Depth::Truncate(value * Depth::kBlurStoreScale + kStoreTolerance);
    return Depth::Truncate(value);
}

// Instantiated once, in heat_blur.cpp, for every processor: a copy made in an AVX kernel
// file could be the one the linker keeps.
extern template double LoadChannel<Depth8>(Depth8::Channel);
extern template double LoadChannel<Depth16>(Depth16::Channel);
extern template double LoadChannel<DepthFloat>(DepthFloat::Channel);
extern template Depth8::Channel StoreChannel<Depth8>(double);
extern template Depth16::Channel StoreChannel<Depth16>(double);
extern template DepthFloat::Channel StoreChannel<DepthFloat>(double);

}  // namespace heat_blur_detail

// What became of a frame given to a vector heat blur.
enum class VectorBlurResult {
    kFiltered,
    // The frame's rings and their bookkeeping would not fit its memory (see BlurPlan::fits):
    // the reference filters it instead.
    kNeedsReference,
};

// ApplyHeatBlur of heat_blur.h, at one level.
template <class Depth>
using VectorHeatBlur = VectorBlurResult (*)(const ImageView& displaced,
                                            const ImageView& destination,
                                            const float* smoothedHeat);

// The vector heat blur of one level.
struct HeatBlurKernels {
    VectorHeatBlur<Depth8> blur8;
    VectorHeatBlur<Depth16> blur16;
    VectorHeatBlur<DepthFloat> blurFloat;

    template <class Depth>
    VectorHeatBlur<Depth> Blur() const {
        if constexpr (std::is_same<Depth, Depth8>::value)
            return blur8;
        else if constexpr (std::is_same<Depth, Depth16>::value)
            return blur16;
        else
            return blurFloat;
    }
};

// The vector heat-map smoothing of one level: SmoothHeatMap of heat_blur.h for a softness
// of 1 or more.
struct HeatMapSmoothingKernels {
    void (*smooth)(const float* heatMap, float* smoothed, std::int32_t width, std::int32_t height,
                   float heatSoftness);
};

#define QUIVERA_HEAT_BLUR_KERNELS(enumerator, name, target) \
    namespace heat_blur_##name {                            \
        extern const HeatBlurKernels kKernels;              \
    }                                                       \
    namespace heat_map_smoothing_##name {                   \
        extern const HeatMapSmoothingKernels kKernels;      \
    }
QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_HEAT_BLUR_KERNELS)
#undef QUIVERA_HEAT_BLUR_KERNELS

// The kernels of `level`; null for the scalar reference.
inline const HeatBlurKernels* HeatBlurKernelsFor(SimdLevel level) {
#define QUIVERA_HEAT_BLUR_TABLE(enumerator, name, target) &heat_blur_##name::kKernels,
    static constexpr const HeatBlurKernels* kTables[] = {
        QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_HEAT_BLUR_TABLE)};
#undef QUIVERA_HEAT_BLUR_TABLE
    return VectorKernels(kTables, level);
}

inline const HeatMapSmoothingKernels* HeatMapSmoothingKernelsFor(SimdLevel level) {
#define QUIVERA_SMOOTHING_TABLE(enumerator, name, target) &heat_map_smoothing_##name::kKernels,
    static constexpr const HeatMapSmoothingKernels* kTables[] = {
        QUIVERA_SIMD_VECTOR_LEVELS(QUIVERA_SMOOTHING_TABLE)};
#undef QUIVERA_SMOOTHING_TABLE
    return VectorKernels(kTables, level);
}

}  // namespace quivera
