#include "heat_blur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "det_math.h"
#include "det_math_sse2.h"
#include "frame_buffer.h"
#include "pixel_traits.h"
#include "render_pass.h"

namespace {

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
constexpr double kStoreTolerance = 1.0 / 256.0;

std::int64_t HalfSize(float heatSoftness) {
    const float half = (heatSoftness + 1.0f) * 0.5f;
    if (half >= static_cast<float>(kMaxHalfSize)) return kMaxHalfSize;
    return static_cast<std::int64_t>(half);
}

// Turns row prefix sums (`Lanes` values per pixel) into a summed-area table by adding to
// every entry the entry above it, from the top row down, in bands of columns.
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

template <class Depth>
double LoadChannel(typename Depth::Channel channel) {
    const double value = static_cast<double>(channel) * Depth::kBlurLoadScale;
    // One NaN or infinity would spread through the tables to every pixel below and to
    // the right of it.
    return std::isfinite(value) ? value : 0.0;
}

template <class Depth>
typename Depth::Channel StoreChannel(double value) {
    if (Depth::kIntegerChannels)
        return Depth::Truncate(value * Depth::kBlurStoreScale + kStoreTolerance);
    return Depth::Truncate(value);
}

#if defined(__SSE2__)
// ---- Vector kernels ------------------------------------------------------------------
//
// The same arithmetic as above with a channel pair in one __m128d, and fewer passes over
// memory: the first table's row sums are taken straight from the source, and each
// filtering round sums what it computes along its row into the next table, which the
// column pass then completes. So the filtered values are never stored on their own: the
// heat blur's second round takes an unblurred pixel's value from the displaced image,
// which is what both rounds leave it at, and writes the destination itself.

// The filtering rounds walk their band in tiles of this many columns: a box reads table
// rows up to half its width above and below the pixel, and across a whole row those
// rows would not stay in the cache from one pixel row to the next.
constexpr std::int32_t kBlurTileColumns = 256;

// Calls visit(r, begin, end) for each of the band's rows within each tile [begin, end).
template <class Visit>
void ForEachRowInTiles(const ThreadWorkData& band, std::int32_t width, Visit visit) {
    for (std::int32_t tile = 0; tile < width; tile += kBlurTileColumns) {
        const std::int32_t end = std::min(width, tile + kBlurTileColumns);
        for (std::int32_t r = band.begin; r < band.end; ++r) visit(r, tile, end);
    }
}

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

// AxisAt of two positions at once.
__m128d AxesAt(__m128d x, std::int32_t index[2], double weight[2]) {
    x = _mm_min_pd(_mm_max_pd(x, _mm_set1_pd(kMinTablePosition)), _mm_set1_pd(kMaxTablePosition));
    const __m128d floored = det_math_sse2::FloorSmall(x);
    const __m128i indices = _mm_cvttpd_epi32(floored);
    index[0] = _mm_cvtsi128_si32(indices);
    index[1] = _mm_cvtsi128_si32(_mm_srli_si128(indices, 4));
    const __m128d weights = _mm_sub_pd(x, floored);
    weight[0] = _mm_cvtsd_f64(weights);
    weight[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(weights, weights));
    return weights;
}

// TableAt for a pair: the table read bilinearly at column c0 + ax, row r0 + ay.
__m128d PairAt(const Table<kBlurLanes>& table, std::int64_t c0, double ax, std::int64_t r0,
               double ay) {
    const double* e00;
    const double* e10;
    const double* e01;
    const double* e11;
    if (c0 >= 0 && r0 >= 0 && c0 + 1 < table.width && r0 + 1 < table.height) {
        e00 = table.entries + (r0 * table.width + c0) * kBlurLanes;
        e10 = e00 + kBlurLanes;
        e01 = e00 + std::int64_t{table.width} * kBlurLanes;
        e11 = e01 + kBlurLanes;
    } else {
        e00 = table.At(c0, r0);
        e10 = table.At(c0 + 1, r0);
        e01 = table.At(c0, r0 + 1);
        e11 = table.At(c0 + 1, r0 + 1);
    }
    const __m128d wx = _mm_set1_pd(ax);
    const __m128d restX = _mm_set1_pd(1.0 - ax);
    const __m128d top =
        _mm_add_pd(_mm_mul_pd(restX, _mm_loadu_pd(e00)), _mm_mul_pd(wx, _mm_loadu_pd(e10)));
    const __m128d bottom =
        _mm_add_pd(_mm_mul_pd(restX, _mm_loadu_pd(e01)), _mm_mul_pd(wx, _mm_loadu_pd(e11)));
    return _mm_add_pd(_mm_mul_pd(top, _mm_set1_pd(1.0 - ay)), _mm_mul_pd(bottom, _mm_set1_pd(ay)));
}

// HeatBlurBand's new pair for the pixel (c, r) with heat value w > 1.
__m128d BlurredPair(const Table<kBlurLanes>& table, std::int32_t c, std::int32_t r, float w) {
    const double half = static_cast<double>(w) * 0.5;
    const __m128d spread = _mm_set_pd(half, -half);
    std::int32_t column[2], row[2];  // left and right, top and bottom
    double columnWeight[2], rowWeight[2];
    AxesAt(_mm_add_pd(_mm_set1_pd(c - 0.5), spread), column, columnWeight);
    AxesAt(_mm_add_pd(_mm_set1_pd(r - 0.5), spread), row, rowWeight);
    const __m128d a = PairAt(table, column[1], columnWeight[1], row[1], rowWeight[1]);
    const __m128d b = PairAt(table, column[0], columnWeight[0], row[0], rowWeight[0]);
    const __m128d d = PairAt(table, column[0], columnWeight[0], row[1], rowWeight[1]);
    const __m128d e = PairAt(table, column[1], columnWeight[1], row[0], rowWeight[0]);
    // fmin and fmax as compares: no operand is NaN (w > 1) and none is a negative zero.
    const double right = c + 0.5 + half;
    const double left = c + 0.5 - half;
    const double bottom = r + 0.5 + half;
    const double top = r + 0.5 - half;
    const double columns = (right < table.width ? right : static_cast<double>(table.width)) -
                           (left > 0.0 ? left : 0.0);
    const double rows = (bottom < table.height ? bottom : static_cast<double>(table.height)) -
                        (top > 0.0 ? top : 0.0);
    const double area = columns * rows;
    return _mm_div_pd(_mm_sub_pd(_mm_sub_pd(_mm_add_pd(a, b), d), e), _mm_set1_pd(area));
}

template <class Depth>
__m128d LoadPair(const typename Depth::Channel* channels) {
    return _mm_set_pd(LoadChannel<Depth>(channels[1]), LoadChannel<Depth>(channels[0]));
}

// The pixel's pair after a round: blurred where its heat value exceeds 1, else as loaded.
template <class Depth>
__m128d FilteredPair(const Table<kBlurLanes>& table, const typename Depth::Channel* source,
                     std::int32_t c, std::int32_t r, float w) {
    if (w > 1.0f) return BlurredPair(table, c, r, w);
    return LoadPair<Depth>(source + c * kChannelsPerPixel);
}

// Both rounds of the heat blur for the channel pair starting at `first`.
template <class Depth>
void HeatBlurPairSse2(const ImageView& displaced, const ImageView& destination,
                      const float* smoothedHeat, int first, double* table, double* nextTable) {
    const std::int32_t width = destination.width;
    const std::int32_t height = destination.height;
    auto tableRow = [&](double* entries, std::int32_t r) {
        return entries + static_cast<std::int64_t>(r) * width * kBlurLanes;
    };
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                const auto* in = RowOf<Depth>(displaced, r) + first;
                double* out = tableRow(table, r);
                __m128d sum = _mm_setzero_pd();
                for (std::int32_t c = 0; c < width; ++c) {
                    sum = _mm_add_pd(sum, LoadPair<Depth>(in + c * kChannelsPerPixel));
                    _mm_store_pd(out + c * kBlurLanes, sum);
                }
            }
            return true;
        },
        height);
    AccumulateColumns<kBlurLanes>(table, width, height);
    const Table<kBlurLanes> firstRound{table, width, height};
    RunPass(
        [&](ThreadWorkData& band) {
            ForEachRowInTiles(
                band, width, [&](std::int32_t r, std::int32_t tile, std::int32_t end) {
                    const auto* in = RowOf<Depth>(displaced, r) + first;
                    const float* heat = smoothedHeat + static_cast<std::int64_t>(r) * width;
                    double* out = tableRow(nextTable, r);
                    // The row's sum so far: where the tile to the left left it.
                    __m128d sum =
                        tile == 0 ? _mm_setzero_pd() : _mm_load_pd(out + (tile - 1) * kBlurLanes);
                    for (std::int32_t c = tile; c < end; ++c) {
                        sum = _mm_add_pd(sum, FilteredPair<Depth>(firstRound, in, c, r, heat[c]));
                        _mm_store_pd(out + c * kBlurLanes, sum);
                    }
                });
            return true;
        },
        height);
    AccumulateColumns<kBlurLanes>(nextTable, width, height);
    const Table<kBlurLanes> secondRound{nextTable, width, height};
    RunPass(
        [&](ThreadWorkData& band) {
            ForEachRowInTiles(
                band, width, [&](std::int32_t r, std::int32_t tile, std::int32_t end) {
                    const auto* in = RowOf<Depth>(displaced, r) + first;
                    auto* out = RowOf<Depth>(destination, r) + first;
                    const float* heat = smoothedHeat + static_cast<std::int64_t>(r) * width;
                    for (std::int32_t c = tile; c < end; ++c) {
                        alignas(16) double pair[kBlurLanes];
                        _mm_store_pd(pair, FilteredPair<Depth>(secondRound, in, c, r, heat[c]));
                        for (int k = 0; k < kBlurLanes; ++k)
                            out[c * kChannelsPerPixel + k] = StoreChannel<Depth>(pair[k]);
                    }
                });
            return true;
        },
        height);
}

template <class Depth>
void ApplyHeatBlurSse2(const ImageView& displaced, const ImageView& destination,
                       const float* smoothedHeat) {
    const std::size_t count =
        CheckedCount<double>(destination.width, destination.height, kBlurLanes);
    FrameBuffer<double> table(count);
    FrameBuffer<double> nextTable(count);
    for (int first = 0; first < kChannelsPerPixel; first += kBlurLanes)
        HeatBlurPairSse2<Depth>(displaced, destination, smoothedHeat, first, table.data(),
                                nextTable.data());
}

// SmoothBand's values of one row, two columns at a time where all their entries lie
// inside the table's columns; `emit` receives them in column order.
template <class Emit>
void SmoothRowSse2(const Table<1>& table, std::int32_t r, std::int64_t hs, double divisor,
                   Emit emit) {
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

void SmoothHeatMapSse2(const float* heatMap, float* smoothed, std::int32_t width,
                       std::int32_t height, float heatSoftness) {
    const std::size_t count = CheckedCount<double>(width, height);
    const std::int64_t hs = HalfSize(heatSoftness);
    const double divisor = 4.0 * static_cast<double>(hs) * static_cast<double>(hs);
    FrameBuffer<double> table(count);
    FrameBuffer<double> nextTable(count);
    auto at = [&](std::int32_t r) { return static_cast<std::int64_t>(r) * width; };
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                double sum = 0.0;
                for (std::int32_t c = 0; c < width; ++c) {
                    sum += static_cast<double>(heatMap[at(r) + c]);
                    table[at(r) + c] = sum;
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
                double* out = nextTable.data() + at(r);
                double sum = 0.0;
                SmoothRowSse2(firstRound, r, hs, divisor, [&](std::int32_t c, double value) {
                    sum += value;
                    out[c] = sum;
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
                float* out = smoothed + at(r);
                SmoothRowSse2(secondRound, r, hs, divisor, [&](std::int32_t c, double value) {
                    out[c] = static_cast<float>(value);
                });
            }
            return true;
        },
        height);
}
#endif  // __SSE2__

}  // namespace

bool HeatStageRuns(const RenderSettings& settings) {
    const float heatAmount =
        settings.renderMode == kRenderDisplacement ? 0.0f : settings.heatAmount;
    return settings.renderMode != kRenderDisplacement &&
           settings.renderMode != kRenderNoisePattern && settings.heatBias < 1.0f &&
           heatAmount > 0.0f;
}

float HeatValue(float d, float heatBias, float scaledHeatAmount) {
    const float excess = std::fabs(d) - heatBias;
    return (excess > 0.0f ? excess : 0.0f) / (1.0f - heatBias) * scaledHeatAmount;
}

void SmoothHeatMap(const float* heatMap, float* smoothed, std::int32_t width, std::int32_t height,
                   float heatSoftness, [[maybe_unused]] SimdLevel level) {
    const std::size_t count = CheckedCount<float>(width, height);
    if (count == 0) return;
    if (!(heatSoftness >= 1.0f)) {
        std::memcpy(smoothed, heatMap, count * sizeof(float));
        return;
    }
#if defined(__SSE2__)
    if (level != SimdLevel::kScalar) {
        SmoothHeatMapSse2(heatMap, smoothed, width, height, heatSoftness);
        return;
    }
#endif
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
                   const float* smoothedHeat, [[maybe_unused]] SimdLevel level) {
    if (!IsUsableView<Depth>(displaced) || !IsUsableView<Depth>(destination) ||
        displaced.width != destination.width || displaced.height != destination.height)
        return;
#if defined(__SSE2__)
    if (level != SimdLevel::kScalar) {
        ApplyHeatBlurSse2<Depth>(displaced, destination, smoothedHeat);
        return;
    }
#endif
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
