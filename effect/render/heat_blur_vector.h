// The heat blur and the heat-map smoothing, written once over a level's vector operations
// and included by heat_blur_sse2.cpp, heat_blur_avx2.cpp and heat_blur_avx512.cpp inside
// their target region (after their simd_<level>.h).
//
// The reference's arithmetic (heat_blur.cpp) with a channel pair in one __m128d, and
// fewer passes over memory: the first table's row sums are taken straight from the source, and each
// filtering round sums what it computes along its row into the next table, which the
// column pass then completes. So the filtered values are never stored on their own: the
// heat blur's second round takes an unblurred pixel's value from the displaced image,
// which is what both rounds leave it at, and writes the destination itself.

#pragma once

namespace {

using namespace heat_blur_detail;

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

// The boxes of V::kDoubles neighbouring pixels of one row: BlurredPair's corners and
// areas, computed for all of them at once.
template <class V>
struct Boxes {
    alignas(64) std::int32_t column[2][V::kDoubles];  // left, right
    alignas(64) std::int32_t row[2][V::kDoubles];     // top, bottom
    alignas(64) double columnWeight[2][V::kDoubles];
    alignas(64) double rowWeight[2][V::kDoubles];
    alignas(64) double area[V::kDoubles];

    // AxisAt of every lane of x into index and weight.
    static void Axes(typename V::D x, std::int32_t* index, double* weight) {
        x = V::MinD(V::MaxD(x, V::Set1D(kMinTablePosition)), V::Set1D(kMaxTablePosition));
        const typename V::D floored = V::FloorSmall(x);
        V::StoreIndices(index, floored);
        V::StoreD(weight, V::SubD(x, floored));
    }

    void Measure(std::int32_t c, std::int32_t r, const float* heat, std::int32_t width,
                 std::int32_t height) {
        using D = typename V::D;
        const D half = V::MulD(V::LoadFloatsAsD(heat), V::Set1D(0.5));
        const D column = V::IotaD(c);
        const D cx = V::SubD(column, V::Set1D(0.5));
        const D cy = V::Set1D(r - 0.5);
        Axes(V::SubD(cx, half), this->column[0], columnWeight[0]);
        Axes(V::AddD(cx, half), this->column[1], columnWeight[1]);
        Axes(V::SubD(cy, half), row[0], rowWeight[0]);
        Axes(V::AddD(cy, half), row[1], rowWeight[1]);
        // fmin and fmax as min and max: no operand is NaN where w > 1.
        const D centreX = V::AddD(column, V::Set1D(0.5));
        const D centreY = V::Set1D(r + 0.5);
        const D columns = V::SubD(V::MinD(V::AddD(centreX, half), V::Set1D(width)),
                                  V::MaxD(V::SubD(centreX, half), V::Set1D(0.0)));
        const D rows = V::SubD(V::MinD(V::AddD(centreY, half), V::Set1D(height)),
                               V::MaxD(V::SubD(centreY, half), V::Set1D(0.0)));
        V::StoreD(area, V::MulD(columns, rows));
    }

    // BlurredPair of lane k.
    __m128d Pair(const Table<kBlurLanes>& table, int k) const {
        const std::int32_t left = column[0][k], right = column[1][k];
        const std::int32_t top = row[0][k], bottom = row[1][k];
        __m128d a, b, d, e;
        if (left >= 0 && top >= 0 && right + 1 < table.width && bottom + 1 < table.height) {
            // Every corner inside the table: no edge rules.
            const std::int64_t stride = std::int64_t{table.width} * kBlurLanes;
            const double* topRow = table.entries + top * stride;
            const double* bottomRow = table.entries + bottom * stride;
            a = V::CornerPair(bottomRow + right * kBlurLanes,
                              bottomRow + stride + right * kBlurLanes, columnWeight[1][k],
                              rowWeight[1][k]);
            b = V::CornerPair(topRow + left * kBlurLanes, topRow + stride + left * kBlurLanes,
                              columnWeight[0][k], rowWeight[0][k]);
            d = V::CornerPair(bottomRow + left * kBlurLanes, bottomRow + stride + left * kBlurLanes,
                              columnWeight[0][k], rowWeight[1][k]);
            e = V::CornerPair(topRow + right * kBlurLanes, topRow + stride + right * kBlurLanes,
                              columnWeight[1][k], rowWeight[0][k]);
        } else {
            a = PairAt(table, right, columnWeight[1][k], bottom, rowWeight[1][k]);
            b = PairAt(table, left, columnWeight[0][k], top, rowWeight[0][k]);
            d = PairAt(table, left, columnWeight[0][k], bottom, rowWeight[1][k]);
            e = PairAt(table, right, columnWeight[1][k], top, rowWeight[0][k]);
        }
        return _mm_div_pd(_mm_sub_pd(_mm_sub_pd(_mm_add_pd(a, b), d), e), _mm_set1_pd(area[k]));
    }
};

// FilteredPair of pixels begin to end - 1 of row r, handed to emit(c, pair) in column order.
template <class V, class Depth, class Emit>
void FilterRow(const Table<kBlurLanes>& table, const typename Depth::Channel* in, const float* heat,
               std::int32_t r, std::int32_t begin, std::int32_t end, Emit emit) {
    constexpr int kLanes = V::kDoubles;
    Boxes<V> boxes;
    std::int32_t c = begin;
    for (; c + kLanes <= end; c += kLanes) {
        const unsigned blurred = V::MaskBitsD(V::GtD(V::LoadFloatsAsD(heat + c), V::Set1D(1.0)));
        if (blurred != 0) boxes.Measure(c, r, heat + c, table.width, table.height);
        for (int k = 0; k < kLanes; ++k)
            emit(c + k, (blurred >> k) & 1 ? boxes.Pair(table, k)
                                           : LoadPair<Depth>(in + (c + k) * kChannelsPerPixel));
    }
    for (; c < end; ++c) emit(c, FilteredPair<Depth>(table, in, c, r, heat[c]));
}

// Both rounds of the heat blur for the channel pair starting at `first`.
template <class V, class Depth>
void HeatBlurPair(const ImageView& displaced, const ImageView& destination,
                  const float* smoothedHeat, int first, double* table, double* nextTable) {
    const std::int32_t width = destination.width;
    const std::int32_t height = destination.height;
    const Plane<double> firstTable{table, width, height, std::int64_t{width} * kBlurLanes};
    const Plane<double> secondTable{nextTable, width, height, std::int64_t{width} * kBlurLanes};
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                const auto* in = RowOf<Depth>(displaced, r) + first;
                double* out = firstTable.Row(r);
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
                    double* out = secondTable.Row(r);
                    // The row's sum so far: where the tile to the left left it.
                    __m128d sum =
                        tile == 0 ? _mm_setzero_pd() : _mm_load_pd(out + (tile - 1) * kBlurLanes);
                    FilterRow<V, Depth>(firstRound, in, heat, r, tile, end,
                                        [&](std::int32_t c, __m128d pair) {
                                            sum = _mm_add_pd(sum, pair);
                                            _mm_store_pd(out + c * kBlurLanes, sum);
                                        });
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
                    FilterRow<V, Depth>(
                        secondRound, in, heat, r, tile, end, [&](std::int32_t c, __m128d filtered) {
                            alignas(16) double pair[kBlurLanes];
                            _mm_store_pd(pair, filtered);
                            for (int k = 0; k < kBlurLanes; ++k)
                                out[c * kChannelsPerPixel + k] = StoreChannel<Depth>(pair[k]);
                        });
                });
            return true;
        },
        height);
}

template <class V, class Depth>
void VectorApplyHeatBlur(const ImageView& displaced, const ImageView& destination,
                         const float* smoothedHeat) {
    const std::size_t count =
        CheckedCount<double>(destination.width, destination.height, kBlurLanes);
    FrameBuffer<double> table(count);
    FrameBuffer<double> nextTable(count);
    for (int first = 0; first < kChannelsPerPixel; first += kBlurLanes)
        HeatBlurPair<V, Depth>(displaced, destination, smoothedHeat, first, table.data(),
                               nextTable.data());
}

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

void VectorSmoothHeatMap(const float* heatMap, float* smoothed, std::int32_t width,
                         std::int32_t height, float heatSoftness) {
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
