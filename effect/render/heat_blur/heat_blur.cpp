#include "effect/render/heat_blur/heat_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "effect/render/core/det_math.h"
#include "effect/render/core/frame_buffer.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/heat_blur/heat_blur_kernels.h"
#include "effect/render/schedule/render_pass.h"

namespace quivera {

namespace heat_blur_detail {

template <int Lanes>
void AccumulateColumns(double* table, std::int32_t width, std::int32_t height) {
    RunPass(
        [&](ThreadWorkData& band) {
            const std::int64_t stride = static_cast<std::int64_t>(width) * Lanes;
            for (std::int32_t r = 1; r < height; ++r) {
                double* row = table + r * stride;
                const double* above = row - stride;
                for (std::int64_t at = std::int64_t{band.begin} * Lanes;
                     at < std::int64_t{band.end} * Lanes; ++at)
                    row[at] += above[at];
            }
            return true;
        },
        width);
}

namespace {

// A ring of this many bytes per block keeps the table rows its boxes read in the cache
// from one pixel row to the next: the tile width follows from it.
constexpr std::int64_t kRingBytes = std::int64_t{2} << 20;
// Narrower tiles would spend more on their windows' margins than they save.
constexpr std::int64_t kMinTileColumns = 64;
// The rings of all blocks may take this much, or this many bytes per pixel if more.
constexpr std::int64_t kRingBudget = std::int64_t{16} << 20;
constexpr std::int64_t kRingBudgetPerPixel = 8;

std::vector<std::int32_t> EvenSplit(std::int64_t length, std::int64_t parts) {
    std::vector<std::int32_t> begin(static_cast<std::size_t>(parts) + 1);
    for (std::int64_t k = 0; k <= parts; ++k)
        begin[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(k * length / parts);
    return begin;
}

// The element counts of the plan's buffers (BlurPlan::Counts); false when one of them
// cannot be counted in this process, so that the reference filters the frame instead.
bool CountBuffers(BlurPlan& plan, std::int64_t blocks) {
    constexpr std::int64_t kQuad = kChannelsPerPixel;
    const std::int64_t width = plan.width;
    const std::int64_t height = plan.height;
    const std::int64_t strips = static_cast<std::int64_t>(plan.stripBegin.size()) - 1;
    // Every block makes its own rows and those its boxes read above and below it.
    const std::int64_t madeRows = height + blocks * 2 * std::int64_t{plan.reach};
    BlurPlan::Counts& n = plan.counts;
    // RowValues reads one value past the last kept one, without using it.
    return ElementCount<double>(plan.blurredBefore.back() + 1, kQuad, 1, n.blurred) &&
           ElementCount<double>(kRounds * blocks, width, kQuad, n.checkpoints) &&
           ElementCount<double>(kRounds * height, strips, kQuad, n.stripCarries) &&
           ElementCount<std::int64_t>(height, strips, 1, n.stripCounts) &&
           ElementCount<double>(blocks * plan.ringRows, plan.ringColumns, kQuad, n.rings) &&
           ElementCount<const double*>(madeRows, 1, 1, n.rowPointers) &&
           ElementCount<double>(2 * madeRows, kQuad, 1, n.windowCarries) &&
           ElementCount<std::int64_t>(2 * madeRows, 1, 1, n.windowCounts) &&
           ElementCount<std::int64_t>(height, 1, 1, n.rowCounts) &&
           ElementCount<double>(plan.ringColumns, kQuad, 1, n.zeros) &&
           ElementCount<double>(2 * width, kQuad, 1, n.above);
}

}  // namespace

BlurPlan PlanHeatBlur(const float* smoothedHeat, std::int32_t width, std::int32_t height) {
    BlurPlan plan;
    plan.width = width;
    plan.height = height;
    // The widest box (the largest heat value above 1: NaN and values up to 1 blur
    // nothing) and the pixels each row blurs.
    plan.blurredBefore.assign(static_cast<std::size_t>(height) + 1, 0);
    std::atomic<float> widest{0.0f};
    RunPass(
        [&](ThreadWorkData& band) {
            // Four heat values at a time (SSE2 is every build's baseline): a heat value
            // that does not exceed 1 (NaN included) counts as 0.
            const __m128 one = _mm_set1_ps(1.0f);
            __m128 largest = _mm_setzero_ps();
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                const float* heat = smoothedHeat + static_cast<std::int64_t>(r) * width;
                __m128i blurred = _mm_setzero_si128();
                std::int32_t c = 0;
                for (; c + 4 <= width; c += 4) {
                    const __m128 w = _mm_loadu_ps(heat + c);
                    const __m128 blurs = _mm_cmpgt_ps(w, one);
                    largest = _mm_max_ps(largest, _mm_and_ps(blurs, w));
                    blurred = _mm_sub_epi32(blurred, _mm_castps_si128(blurs));
                }
                alignas(16) std::int32_t lanes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), blurred);
                std::int64_t count = std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
                for (; c < width; ++c) {
                    if (heat[c] > 1.0f) {
                        ++count;
                        largest = _mm_max_ps(largest, _mm_set1_ps(heat[c]));
                    }
                }
                plan.blurredBefore[static_cast<std::size_t>(r) + 1] = count;
            }
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, largest);
            const float local =
                std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
            float seen = widest.load();
            while (local > seen && !widest.compare_exchange_weak(seen, local)) {
            }
            return true;
        },
        height);
    for (std::size_t r = 1; r < plan.blurredBefore.size(); ++r)
        plan.blurredBefore[r] += plan.blurredBefore[r - 1];
    if (!(widest.load() > 1.0f)) return plan;
    plan.blurs = true;

    // A box of half width h around row r reads rows floor(r - 0.5 - h) to
    // floor(r - 0.5 + h) + 1, all within r +- (floor(h) + 3). Past the table's edges every
    // read is an edge entry, so a reach beyond the frame gains nothing.
    const double half = static_cast<double>(widest.load()) * 0.5;
    const std::int64_t frame = std::max<std::int64_t>(width, height) + 3;
    const std::int64_t reach =
        half < static_cast<double>(frame) ? static_cast<std::int64_t>(half) + 3 : frame;
    plan.reach = static_cast<std::int32_t>(reach);

    const std::int64_t blocks = std::min<std::int64_t>(height, ProcessWorkerCount());
    plan.blockBegin = EvenSplit(height, blocks);
    plan.stripBegin = EvenSplit(width, std::min<std::int64_t>(width, blocks));

    // The ring holds the rows r - reach .. r + reach + 1 (rows are made two at a time).
    const std::int64_t ringRows = std::min<std::int64_t>(2 * reach + 2, height);
    plan.ringRows = static_cast<std::int32_t>(ringRows);
    const std::int64_t entryBytes = static_cast<std::int64_t>(kChannelsPerPixel * sizeof(double));
    std::int64_t tile = kRingBytes / (ringRows * entryBytes) - 2 * reach - 2 * kRingPad;
    tile = std::max(tile, std::max(kMinTileColumns, reach));
    if (tile >= width) {
        tile = width;
    } else {
        tile -= tile % 16;
    }
    const std::int64_t tiles = (width + tile - 1) / tile;
    plan.tileBegin.resize(static_cast<std::size_t>(tiles) + 1);
    for (std::int64_t t = 0; t <= tiles; ++t)
        plan.tileBegin[static_cast<std::size_t>(t)] =
            static_cast<std::int32_t>(std::min<std::int64_t>(t * tile, width));
    const std::int64_t window = std::min<std::int64_t>(width, tile + 2 * reach);
    plan.ringColumns = static_cast<std::int32_t>(window + 2 * kRingPad);
    const std::int64_t ringBytes = blocks * ringRows * plan.ringColumns * entryBytes;
    plan.fits = ringBytes <= std::max(kRingBudget, kRingBudgetPerPixel *
                                                       static_cast<std::int64_t>(width) * height) &&
                CountBuffers(plan, blocks);
    return plan;
}

template double LoadChannel<Depth8>(Depth8::Channel);
template double LoadChannel<Depth16>(Depth16::Channel);
template double LoadChannel<DepthFloat>(DepthFloat::Channel);
template Depth8::Channel StoreChannel<Depth8>(double);
template Depth16::Channel StoreChannel<Depth16>(double);
template DepthFloat::Channel StoreChannel<DepthFloat>(double);
template void AccumulateColumns<1>(double*, std::int32_t, std::int32_t);
template void AccumulateColumns<2>(double*, std::int32_t, std::int32_t);

}  // namespace heat_blur_detail

namespace {

using namespace heat_blur_detail;

// Summed-area table with `Lanes` values per pixel: T[r][c] is the sum of the values in
// rows 0..r and columns 0..c. Built as row prefix sums plus the entry above, in bands of
// rows and then of columns; every entry is summed in the same order whatever the bands.
template <int Lanes>
void BuildSummedAreaTable(const double* values, double* table, std::int32_t width,
                          std::int32_t height) {
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                const std::int64_t row = static_cast<std::int64_t>(r) * width * Lanes;
                double sum[Lanes] = {};
                for (std::int32_t c = 0; c < width; ++c) {
                    for (int k = 0; k < Lanes; ++k) {
                        sum[k] += values[row + c * Lanes + k];
                        table[row + c * Lanes + k] = sum[k];
                    }
                }
            }
            return true;
        },
        height);
    AccumulateColumns<Lanes>(table, width, height);
}

// Table entry (column, row): 0 left of or above the table, the last column or row past
// its end.
template <int Lanes>
const double* Entry(const BoxFilterWorkData& data, std::int64_t column, std::int64_t row) {
    static constexpr double kZero[Lanes] = {};
    if (column < 0 || row < 0) return kZero;
    if (column >= data.width) column = data.width - 1;
    if (row >= data.height) row = data.height - 1;
    return data.table + (row * data.width + column) * Lanes;
}

bool SmoothBand(BoxFilterWorkData& data) {
    const std::int64_t hs = HalfSize(data.radius);
    const double divisor = 4.0 * static_cast<double>(hs) * static_cast<double>(hs);
    for (std::int32_t r = data.begin; r < data.end; ++r) {
        for (std::int32_t c = 0; c < data.width; ++c) {
            const double sum = *Entry<1>(data, c + hs, r + hs) + *Entry<1>(data, c - hs, r - hs) -
                               *Entry<1>(data, c - hs, r + hs) - *Entry<1>(data, c + hs, r - hs);
            data.values[static_cast<std::int64_t>(r) * data.width + c] = sum / divisor;
        }
    }
    return true;
}

double ClampTablePosition(double x) {
    return x >= kMinTablePosition ? (x <= kMaxTablePosition ? x : kMaxTablePosition)
                                  : kMinTablePosition;
}

// One coordinate of a bilinear table read: the entry below it and the weight of the next.
struct TableAxis {
    std::int64_t index;
    double weight;
};

TableAxis AxisAt(double x) {
    x = ClampTablePosition(x);
    const double floored = det_math_detail::FloorD(x);
    return TableAxis{static_cast<std::int64_t>(floored), x - floored};
}

// The table read bilinearly at (x, y), both lanes at once.
void TableAt(const BoxFilterWorkData& data, TableAxis x, TableAxis y, double out[kBlurLanes]) {
    const std::int64_t c0 = x.index;
    const std::int64_t r0 = y.index;
    const double* e00;
    const double* e10;
    const double* e01;
    const double* e11;
    if (c0 >= 0 && r0 >= 0 && c0 + 1 < data.width && r0 + 1 < data.height) {
        // All four entries inside the table: the common case, without the edge rules.
        e00 = data.table + (r0 * data.width + c0) * kBlurLanes;
        e10 = e00 + kBlurLanes;
        e01 = e00 + std::int64_t{data.width} * kBlurLanes;
        e11 = e01 + kBlurLanes;
    } else {
        e00 = Entry<kBlurLanes>(data, c0, r0);
        e10 = Entry<kBlurLanes>(data, c0 + 1, r0);
        e01 = Entry<kBlurLanes>(data, c0, r0 + 1);
        e11 = Entry<kBlurLanes>(data, c0 + 1, r0 + 1);
    }
    const double ax = x.weight;
    const double ay = y.weight;
    for (int k = 0; k < kBlurLanes; ++k) {
        out[k] = ((1.0 - ax) * e00[k] + ax * e10[k]) * (1.0 - ay) +
                 ((1.0 - ax) * e01[k] + ax * e11[k]) * ay;
    }
}

bool HeatBlurBand(BoxFilterWorkData& data) {
    const double width = data.width;
    const double height = data.height;
    for (std::int32_t r = data.begin; r < data.end; ++r) {
        const std::int64_t row = static_cast<std::int64_t>(r) * data.width;
        for (std::int32_t c = 0; c < data.width; ++c) {
            const float w = data.radiusMap[row + c];
            if (!(w > 1.0f)) continue;
            const double half = static_cast<double>(w) * 0.5;
            // The box is centred on the pixel's centre; in table coordinates (where x
            // sums columns 0..x) its corners lie at c - 0.5 +- half.
            const double cx = c - 0.5;
            const double cy = r - 0.5;
            const TableAxis left = AxisAt(cx - half);
            const TableAxis right = AxisAt(cx + half);
            const TableAxis top = AxisAt(cy - half);
            const TableAxis bottom = AxisAt(cy + half);
            double a[kBlurLanes], b[kBlurLanes], d[kBlurLanes], e[kBlurLanes];
            TableAt(data, right, bottom, a);
            TableAt(data, left, top, b);
            TableAt(data, left, bottom, d);
            TableAt(data, right, top, e);
            const double columns =
                std::fmin(c + 0.5 + half, width) - std::fmax(c + 0.5 - half, 0.0);
            const double rows = std::fmin(r + 0.5 + half, height) - std::fmax(r + 0.5 - half, 0.0);
            const double area = columns * rows;
            double* out = data.values + (row + c) * kBlurLanes;
            for (int k = 0; k < kBlurLanes; ++k) out[k] = (a[k] + b[k] - d[k] - e[k]) / area;
        }
    }
    return true;
}

// Two rounds of `filter` over `values`, each on a fresh table of the previous result.
template <int Lanes>
void FilterRounds(bool (*filter)(BoxFilterWorkData&), double* values, std::int32_t width,
                  std::int32_t height, const float* radiusMap, float radius) {
    FrameBuffer<double> table(CheckedCount<double>(width, height, Lanes));
    BoxFilterWorkData record;
    record.values = values;
    record.table = table.data();
    record.width = width;
    record.height = height;
    record.radiusMap = radiusMap;
    record.radius = radius;
    for (int round = 0; round < kRounds; ++round) {
        BuildSummedAreaTable<Lanes>(values, table.data(), width, height);
        RunPass(
            [&](ThreadWorkData& band) {
                BoxFilterWorkData data = record;
                data.begin = band.begin;
                data.end = band.end;
                data.index = band.index;
                return filter(data);
            },
            height);
    }
}

}  // namespace

bool HeatStageRuns(const RenderSettings& settings) {
    const float heatAmount =
        settings.renderMode == kRenderDisplacement ? 0.0f : settings.heatAmount;
    return settings.renderMode != kRenderDisplacement &&
           settings.renderMode != kRenderNoisePattern && settings.heatBias < 1.0f &&
           heatAmount > 0.0f;
}

void SmoothHeatMap(const float* heatMap, float* smoothed, std::int32_t width, std::int32_t height,
                   float heatSoftness, SimdLevel level) {
    const std::size_t count = CheckedCount<float>(width, height);
    if (count == 0) return;
    if (!(heatSoftness >= 1.0f)) {
        std::memcpy(smoothed, heatMap, count * sizeof(float));
        return;
    }
    const HeatMapSmoothingKernels* kernels = HeatMapSmoothingKernelsFor(UsableSimdLevel(level));
    if (kernels != nullptr) return kernels->smooth(heatMap, smoothed, width, height, heatSoftness);
    FrameBuffer<double> values(count);
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int64_t at = static_cast<std::int64_t>(band.begin) * width;
                 at < static_cast<std::int64_t>(band.end) * width; ++at)
                values[at] = heatMap[at];
            return true;
        },
        height);
    FilterRounds<1>(&SmoothBand, values.data(), width, height, nullptr, heatSoftness);
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int64_t at = static_cast<std::int64_t>(band.begin) * width;
                 at < static_cast<std::int64_t>(band.end) * width; ++at)
                smoothed[at] = static_cast<float>(values[at]);
            return true;
        },
        height);
}

template <class Depth>
void ApplyHeatBlur(const ImageView& displaced, const ImageView& destination,
                   const float* smoothedHeat, SimdLevel level) {
    if (!IsUsableView<Depth>(displaced) || !IsUsableView<Depth>(destination) ||
        displaced.width != destination.width || displaced.height != destination.height)
        return;
    if (const HeatBlurKernels* kernels = HeatBlurKernelsFor(UsableSimdLevel(level))) {
        if (kernels->Blur<Depth>()(displaced, destination, smoothedHeat) ==
            VectorBlurResult::kFiltered)
            return;
    }
    const std::int32_t width = destination.width;
    const std::int32_t height = destination.height;
    FrameBuffer<double> values(CheckedCount<double>(width, height, kBlurLanes));
    for (int first = 0; first < kChannelsPerPixel; first += kBlurLanes) {
        RunPass(
            [&](ThreadWorkData& band) {
                for (std::int32_t r = band.begin; r < band.end; ++r) {
                    const auto* in = RowOf<Depth>(displaced, r);
                    double* out = values.data() + static_cast<std::int64_t>(r) * width * kBlurLanes;
                    for (std::int32_t c = 0; c < width; ++c)
                        for (int k = 0; k < kBlurLanes; ++k)
                            out[c * kBlurLanes + k] =
                                LoadChannel<Depth>(in[c * kChannelsPerPixel + first + k]);
                }
                return true;
            },
            height);
        FilterRounds<kBlurLanes>(&HeatBlurBand, values.data(), width, height, smoothedHeat, 0.0f);
        RunPass(
            [&](ThreadWorkData& band) {
                for (std::int32_t r = band.begin; r < band.end; ++r) {
                    auto* out = RowOf<Depth>(destination, r);
                    const double* in =
                        values.data() + static_cast<std::int64_t>(r) * width * kBlurLanes;
                    for (std::int32_t c = 0; c < width; ++c)
                        for (int k = 0; k < kBlurLanes; ++k)
                            out[c * kChannelsPerPixel + first + k] =
                                StoreChannel<Depth>(in[c * kBlurLanes + k]);
                }
                return true;
            },
            height);
    }
}

template void ApplyHeatBlur<Depth8>(const ImageView&, const ImageView&, const float*, SimdLevel);
template void ApplyHeatBlur<Depth16>(const ImageView&, const ImageView&, const float*, SimdLevel);
template void ApplyHeatBlur<DepthFloat>(const ImageView&, const ImageView&, const float*,
                                        SimdLevel);

}  // namespace quivera
