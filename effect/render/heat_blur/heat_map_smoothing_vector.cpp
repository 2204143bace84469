// The heat-map smoothing, written once and compiled once per level of simd_levels.h: the
// reference's two rounds of box sums over summed-area tables (heat_blur.cpp), two columns
// at a time where a box lies inside the table, every sum in the reference's order.
#include "effect/render/heat_blur/heat_blur_kernels.h"

// Everything after simd_kernel_begin.h is compiled for the level; the order matters.
// clang-format off
#define QUIVERA_SIMD_PASS heat_map_smoothing
#include "effect/render/simd/simd_kernel_begin.h"
// clang-format on

namespace quivera::QUIVERA_SIMD_KERNELS {

namespace {

using namespace heat_blur_detail;

// A table of `Lanes` values per entry, with Entry's rules for positions outside it.
template <int Lanes>
struct Table {
    const double* entries;
    std::int32_t width;
    std::int32_t height;

    const double* At(std::int64_t column, std::int64_t row) const {
        static constexpr double kZero[Lanes] = {};
        if (column < 0 || row < 0) return kZero;
        if (column >= width) column = width - 1;
        if (row >= height) row = height - 1;
        return entries + (row * width + column) * Lanes;
    }
};

// SmoothBand's values of one row, two columns at a time where all their entries lie
// inside the table's columns; `emit` receives them in column order.
template <class Emit>
void SmoothRow(const Table<1>& table, std::int32_t r, std::int64_t hs, double divisor, Emit emit) {
    const std::int32_t width = table.width;
    // Rows above the table read 0, rows below it the last row.
    const std::int64_t last = table.height - 1;
    const double* lower = table.entries + std::min<std::int64_t>(r + hs, last) * width;
    const double* upper = r - hs >= 0 ? table.entries + (r - hs) * width : nullptr;
    const __m128d zero = _mm_setzero_pd();
    const __m128d divisors = _mm_set1_pd(divisor);
    std::int32_t c = 0;
    while (c < width) {
        if (c - hs >= 0 && c + 1 + hs < width) {
            const __m128d a = _mm_loadu_pd(lower + c + hs);
            const __m128d b = upper != nullptr ? _mm_loadu_pd(upper + c - hs) : zero;
            const __m128d d = _mm_loadu_pd(lower + c - hs);
            const __m128d e = upper != nullptr ? _mm_loadu_pd(upper + c + hs) : zero;
            alignas(16) double values[2];
            _mm_store_pd(values,
                         _mm_div_pd(_mm_sub_pd(_mm_sub_pd(_mm_add_pd(a, b), d), e), divisors));
            emit(c, values[0]);
            emit(c + 1, values[1]);
            c += 2;
        } else {
            const double sum = *table.At(c + hs, r + hs) + *table.At(c - hs, r - hs) -
                               *table.At(c - hs, r + hs) - *table.At(c + hs, r - hs);
            emit(c, sum / divisor);
            ++c;
        }
    }
}

void Smooth(const float* heatMap, float* smoothed, std::int32_t width, std::int32_t height,
            float heatSoftness) {
    const std::size_t count = CheckedCount<double>(width, height);
    const std::int64_t hs = HalfSize(heatSoftness);
    const double divisor = 4.0 * static_cast<double>(hs) * static_cast<double>(hs);
    FrameBuffer<double> table(count);
    FrameBuffer<double> nextTable(count);
    const Plane<const float> heat = DensePlane(heatMap, width, height);
    const Plane<double> first = DensePlane(table.data(), width, height);
    const Plane<double> second = DensePlane(nextTable.data(), width, height);
    const Plane<float> out = DensePlane(smoothed, width, height);
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                const float* in = heat.Row(r);
                double* row = first.Row(r);
                double sum = 0.0;
                for (std::int32_t c = 0; c < width; ++c) {
                    sum += static_cast<double>(in[c]);
                    row[c] = sum;
                }
            }
            return true;
        },
        height);
    AccumulateColumns<1>(table.data(), width, height);
    const Table<1> firstRound{table.data(), width, height};
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                double* row = second.Row(r);
                double sum = 0.0;
                SmoothRow(firstRound, r, hs, divisor, [&](std::int32_t c, double value) {
                    sum += value;
                    row[c] = sum;
                });
            }
            return true;
        },
        height);
    AccumulateColumns<1>(nextTable.data(), width, height);
    const Table<1> secondRound{nextTable.data(), width, height};
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                float* row = out.Row(r);
                SmoothRow(secondRound, r, hs, divisor, [&](std::int32_t c, double value) {
                    row[c] = static_cast<float>(value);
                });
            }
            return true;
        },
        height);
}

}  // namespace

extern const HeatMapSmoothingKernels kKernels = {&Smooth};

}  // namespace quivera::QUIVERA_SIMD_KERNELS

#include "effect/render/simd/simd_kernel_end.h"
