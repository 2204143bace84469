// The heat blur and the heat-map smoothing, written once over a level's vector operations
// and included by heat_blur_sse2.cpp, heat_blur_avx2.cpp and heat_blur_avx512.cpp inside
// their target region (after their simd_<level>.h).
//
// The heat blur carries out the reference's arithmetic (heat_blur.cpp) on all four channels
// of a pixel at once, but never builds a summed-area table of the whole frame. A table's
// entry sums the values above and to the left of it, row prefix first, then the entry
// above added: T[k][c] = P[k][c] + T[k - 1][c], every addition the reference's, in its
// order. A box of half width h reads only the table rows within h + 3 of its pixel's row
// (the plan's reach), so each block of rows makes the rows it reads in a small ring,
// tile of columns by tile, as it goes down:
//
// - The first rows of a block continue a table from above, so a pass over strips of
//   columns first carries each table down to the row before every block's first (its
//   checkpoint). A strip's row prefix continues from the sum of the columns left of it,
//   which a pass over rows has taken before.
// - Round 1 makes its table from the displaced image, keeps the blurred values of the
//   pixels whose heat exceeds 1, packed row by row (the others keep their loaded value,
//   which the image still has; a frame of values would be touched all over, and fresh
//   memory costs a page fault per page), and notes each row's running sum of its results
//   (and count of blurred values) where a tile's window or a strip starts.
// - Round 2 makes its table from those results (blurred values where the heat exceeds 1,
//   loaded values elsewhere) and writes the destination: blurred pixels converted, the
//   others copied, since storing a loaded value gives back the channel it was loaded
//   from.
//
// Every entry is summed by the same additions in the same order as the reference's, so
// every pixel gets the reference's bits, whatever the blocks, tiles and strips.

#pragma once

namespace {

using namespace heat_blur_detail;

// Doubles of one table entry: a pixel's four channels.
constexpr std::int32_t kQuad = kChannelsPerPixel;

// ---- the plan's geometry -------------------------------------------------------------

// Columns [begin, end) whose entries a tile's table rows hold: the tile's own and those
// its boxes read left and right of it.
struct Window {
    std::int32_t begin;
    std::int32_t end;
};

Window TileWindow(const BlurPlan& plan, std::size_t tile) {
    return Window{std::max(0, plan.tileBegin[tile] - plan.reach),
                  std::min(plan.width, plan.tileBegin[tile + 1] + plan.reach)};
}

std::size_t Blocks(const BlurPlan& plan) {
    return plan.blockBegin.size() - 1;
}
std::size_t Tiles(const BlurPlan& plan) {
    return plan.tileBegin.size() - 1;
}
std::size_t Strips(const BlurPlan& plan) {
    return plan.stripBegin.size() - 1;
}

// The table rows a block makes: its own and those its boxes read above and below it.
std::int32_t FirstTableRow(const BlurPlan& plan, std::size_t block) {
    return std::max(0, plan.blockBegin[block] - plan.reach);
}
std::int32_t LastTableRow(const BlurPlan& plan, std::size_t block) {
    return std::min(plan.height - 1, plan.blockBegin[block + 1] - 1 + plan.reach);
}

// ---- one pixel's four channels -------------------------------------------------------

// LoadChannel of a pixel's channels.
template <class V, class Depth>
typename V::Q LoadPixel(const typename Depth::Channel* channels) {
    const typename V::Q q = V::QuadOf(channels);
    if (Depth::kIntegerChannels) return V::MulQ(q, Depth::kBlurLoadScale);
    static_assert(Depth::kIntegerChannels || Depth::kBlurLoadScale == 1.0, "float loads as is");
    return V::FiniteQ(q);
}

// StoreChannel of a loaded pixel: its channels again, but 0 for a non-finite float.
template <class Depth>
void CopyPixel(const typename Depth::Channel* in, typename Depth::Channel* out) {
    if (Depth::kIntegerChannels) {
        std::memcpy(out, in, sizeof(typename Depth::Channel) * kChannelsPerPixel);
    } else {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(in));
        const __m128 finite = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v),
                                           _mm_set1_ps(std::numeric_limits<float>::infinity()));
        _mm_storeu_ps(reinterpret_cast<float*>(out), _mm_and_ps(v, finite));
    }
}

// ---- reading a table -----------------------------------------------------------------

// A summed-area table as the boxes of one block and tile read it: a pointer per table row
// from firstRow to lastRow (a row of zeros above the table, the last row below it), each
// at the entry of column firstColumn; entries exist up to lastColumn.
struct TableRows {
    const double* const* rows;
    std::int32_t firstRow;
    std::int32_t lastRow;
    std::int32_t firstColumn;
    std::int32_t lastColumn;
    std::int32_t width;  // of the whole table
    std::int32_t height;
};

// The boxes of V::kDoubles neighbouring pixels of one row: the reference's corner
// positions (AxisAt) as entry and row offsets, their weights and the box's area, computed
// for all of them at once.
template <class V>
struct Boxes {
    alignas(64) std::int32_t column[2][V::kDoubles];  // left, right: entries from firstColumn
    alignas(64) std::int32_t row[2][V::kDoubles];     // top, bottom: rows from firstRow
    alignas(64) double columnWeight[2][V::kDoubles];
    alignas(64) double rowWeight[2][V::kDoubles];
    alignas(64) double area[V::kDoubles];

    // AxisAt of every lane of x: the entry below it, counted from `first` (and kept within
    // first .. last - 1, which a box never leaves), and the weight of the next.
    static void Axes(typename V::D x, std::int32_t first, std::int32_t last, std::int32_t* index,
                     double* weight) {
        x = V::MinD(V::MaxD(x, V::Set1D(kMinTablePosition)), V::Set1D(kMaxTablePosition));
        const typename V::D floored = V::FloorSmall(x);
        V::StoreOffsets(index, floored, first, last - 1, first);
        V::StoreD(weight, V::SubD(x, floored));
    }

    void Measure(std::int32_t c, std::int32_t r, const float* heat, const TableRows& table) {
        using D = typename V::D;
        const D half = V::MulD(V::LoadFloatsAsD(heat), V::Set1D(0.5));
        const D column = V::IotaD(c);
        const D cx = V::SubD(column, V::Set1D(0.5));
        const D cy = V::Set1D(r - 0.5);
        Axes(V::SubD(cx, half), table.firstColumn, table.lastColumn, this->column[0],
             columnWeight[0]);
        Axes(V::AddD(cx, half), table.firstColumn, table.lastColumn, this->column[1],
             columnWeight[1]);
        Axes(V::SubD(cy, half), table.firstRow, table.lastRow, row[0], rowWeight[0]);
        Axes(V::AddD(cy, half), table.firstRow, table.lastRow, row[1], rowWeight[1]);
        // fmin and fmax as min and max: no operand is NaN where w > 1.
        const D centreX = V::AddD(column, V::Set1D(0.5));
        const D centreY = V::Set1D(r + 0.5);
        const D columns = V::SubD(V::MinD(V::AddD(centreX, half), V::Set1D(table.width)),
                                  V::MaxD(V::SubD(centreX, half), V::Set1D(0.0)));
        const D rows = V::SubD(V::MinD(V::AddD(centreY, half), V::Set1D(table.height)),
                               V::MaxD(V::SubD(centreY, half), V::Set1D(0.0)));
        V::StoreD(area, V::MulD(columns, rows));
    }

    // HeatBlurBand's new value of lane k's pixel, all four channels.
    typename V::Q Pixel(const TableRows& table, int k) const {
        const double* top = table.rows[row[0][k]];
        const double* belowTop = table.rows[row[0][k] + 1];
        const double* bottom = table.rows[row[1][k]];
        const double* belowBottom = table.rows[row[1][k] + 1];
        const std::int32_t left = column[0][k] * kQuad;
        const std::int32_t right = column[1][k] * kQuad;
        const auto a =
            V::CornerQ(bottom + right, belowBottom + right, columnWeight[1][k], rowWeight[1][k]);
        const auto b = V::CornerQ(top + left, belowTop + left, columnWeight[0][k], rowWeight[0][k]);
        const auto d =
            V::CornerQ(bottom + left, belowBottom + left, columnWeight[0][k], rowWeight[1][k]);
        const auto e =
            V::CornerQ(top + right, belowTop + right, columnWeight[1][k], rowWeight[0][k]);
        return V::DivQ(V::SubQ(V::SubQ(V::AddQ(a, b), d), e), area[k]);
    }
};

// Pixels begin to end - 1 of row r, in column order: blurred(c, value) for those whose
// heat exceeds 1, kept(c) for the others.
template <class V, class Blurred, class Kept>
void FilterRow(const TableRows& table, const float* heat, std::int32_t r, std::int32_t begin,
               std::int32_t end, Blurred blurred, Kept kept) {
    constexpr int kLanes = V::kDoubles;
    Boxes<V> boxes;
    alignas(64) float tail[kLanes];
    for (std::int32_t c = begin; c < end; c += kLanes) {
        const std::int32_t lanes = std::min(kLanes, end - c);
        const float* w = heat + c;
        if (lanes < kLanes) {
            for (int k = 0; k < kLanes; ++k) tail[k] = k < lanes ? heat[c + k] : 0.0f;
            w = tail;
        }
        const unsigned blurs = V::MaskBitsD(V::GtD(V::LoadFloatsAsD(w), V::Set1D(1.0)));
        if (blurs != 0) boxes.Measure(c, r, w, table);
        for (int k = 0; k < lanes; ++k) {
            if ((blurs >> k) & 1)
                blurred(c + k, boxes.Pixel(table, k));
            else
                kept(c + k);
        }
    }
}

// ---- making a table ------------------------------------------------------------------

// Entries 0 to count - 1 of one table row: the row's running sum, starting from `sum` (its
// sum over the columns before), plus the entry above (none in the table's first row).
// Where `record` is reached, the running sum is also kept in `recorded`.
template <class V, class Value>
void MakeTableRow(double* out, const double* above, typename V::Q sum, std::int32_t count,
                  Value value, std::int32_t record, double* recorded) {
    for (std::int32_t j = 0; j < count; ++j) {
        sum = V::AddQ(sum, value(j));
        V::StoreQ(out + j * kQuad,
                  above != nullptr ? V::AddQ(sum, V::LoadQ(above + j * kQuad)) : sum);
        if (j == record) V::StoreQ(recorded, sum);
    }
}

// The frame of one heat blur: inputs, outputs and every buffer its passes share.
template <class Depth>
struct BlurFrame {
    using Channel = typename Depth::Channel;

    const BlurPlan& plan;
    ImageView displaced;
    ImageView destination;
    Plane<const float> heat;
    // Round 1's results where the heat exceeds 1, row after row in column order.
    double* blurred;
    // Per round and block: the table's row above the block's first table row.
    double* checkpoints[kRounds];
    // Per round, row and strip: the row's running sum left of the strip.
    double* stripCarries[kRounds];
    // Per row and tile: round 1's running sum of its results left of the tile's window.
    double* tileCarries;
    // Per row and tile, and per row and strip: the blurred values left of them in the row.
    std::int64_t* tileCounts;
    std::int64_t* stripCounts;
    // Per row: where round 1 keeps its next blurred value.
    std::int64_t* rowCursors;
    // Per block: its ring of table rows, the row pointers its boxes read through and the
    // running sums left of the current tile's window of the rows it makes.
    double* rings;
    const double** rowPointers;
    double* windowCarries;
    // Per row: round 1's running sum of its results so far.
    double* rowSums;
    const double* zeros;  // a ring row of zeros

    std::int64_t RingDoubles() const {
        return static_cast<std::int64_t>(plan.ringRows) * plan.ringColumns * kQuad;
    }
    std::int64_t RowPointers(std::size_t block) const {
        return plan.blockBegin[block + 1] - plan.blockBegin[block] + 2 * plan.reach;
    }
    std::int64_t TableRowsOf(std::size_t block) const {
        return LastTableRow(plan, block) - FirstTableRow(plan, block) + 1;
    }
    double* Checkpoint(int round, std::size_t block) const {
        return checkpoints[round] + static_cast<std::int64_t>(block) * plan.width * kQuad;
    }
    double* StripCarry(int round, std::int32_t r, std::size_t strip) const {
        return stripCarries[round] +
               (static_cast<std::int64_t>(r) * static_cast<std::int64_t>(Strips(plan)) +
                static_cast<std::int64_t>(strip)) *
                   kQuad;
    }
    double* TileCarry(std::int32_t r, std::size_t tile) const {
        return tileCarries +
               (static_cast<std::int64_t>(r) * static_cast<std::int64_t>(Tiles(plan)) +
                static_cast<std::int64_t>(tile)) *
                   kQuad;
    }
    const Channel* Source(std::int32_t r, std::int32_t c) const {
        return RowOf<Depth>(displaced, r) + static_cast<std::int64_t>(c) * kChannelsPerPixel;
    }
    Channel* Destination(std::int32_t r, std::int32_t c) const {
        return RowOf<Depth>(destination, r) + static_cast<std::int64_t>(c) * kChannelsPerPixel;
    }
    std::int64_t* TileCount(std::int32_t r, std::size_t tile) const {
        return tileCounts + static_cast<std::int64_t>(r) * static_cast<std::int64_t>(Tiles(plan)) +
               static_cast<std::int64_t>(tile);
    }
    std::int64_t* StripCount(std::int32_t r, std::size_t strip) const {
        return stripCounts +
               static_cast<std::int64_t>(r) * static_cast<std::int64_t>(Strips(plan)) +
               static_cast<std::int64_t>(strip);
    }
    // Round 1's blurred value `index` of row r.
    double* Blurred(std::int32_t r, std::int64_t index) const {
        return blurred + (plan.blurredBefore[static_cast<std::size_t>(r)] + index) * kQuad;
    }
};

// The values of row k a round's table sums, in column order from column `begin` on, of
// which `blurredBefore` lie in round 1's results before it: round 1 reads the displaced
// image, round 2 round 1's results.
template <int Round, class V, class Depth>
class RowValues {
public:
    RowValues(const BlurFrame<Depth>& f, std::int32_t k, std::int32_t begin,
              std::int64_t blurredBefore)
        : source_(f.Source(k, begin)), heat_(f.heat.Row(k) + begin) {
        if (Round == 1) next_ = f.Blurred(k, blurredBefore);
    }

    // The value of column begin + j.
    typename V::Q operator()(std::int32_t j) {
        if (Round == 1 && heat_[j] > 1.0f) {
            const typename V::Q value = V::LoadQ(next_);
            next_ += kQuad;
            return value;
        }
        return LoadPixel<V, Depth>(source_ + static_cast<std::int64_t>(j) * kChannelsPerPixel);
    }

private:
    const typename Depth::Channel* source_;
    const float* heat_;
    const double* next_ = nullptr;
};

// Each strip of columns carries round `round`'s table down from the top, keeping the row
// above each block's first table row as that block's checkpoint.
template <int Round, class V, class Depth>
void CarryDown(const BlurFrame<Depth>& f, std::size_t strip, double* above) {
    const BlurPlan& plan = f.plan;
    const std::int32_t begin = plan.stripBegin[strip];
    const std::int32_t end = plan.stripBegin[strip + 1];
    std::size_t block = 1;
    while (block < Blocks(plan) && FirstTableRow(plan, block) == 0) ++block;
    if (block == Blocks(plan)) return;
    const std::int32_t last = FirstTableRow(plan, Blocks(plan) - 1) - 1;
    for (std::int32_t k = 0; k <= last; ++k) {
        const typename V::Q carry =
            strip == 0 ? V::ZeroQ() : V::LoadQ(f.StripCarry(Round, k, strip));
        MakeTableRow<V>(
            above, k == 0 ? nullptr : above, carry, end - begin,
            RowValues<Round, V, Depth>(f, k, begin, strip == 0 ? 0 : *f.StripCount(k, strip)), -1,
            nullptr);
        while (block < Blocks(plan) && FirstTableRow(plan, block) - 1 == k) {
            std::memcpy(f.Checkpoint(Round, block) + static_cast<std::int64_t>(begin) * kQuad,
                        above, static_cast<std::size_t>(end - begin) * kQuad * sizeof(double));
            ++block;
        }
    }
}

// Round 1's running sums of the displaced image's rows left of every strip, for the rows
// CarryDown goes through.
template <class V, class Depth>
void SumLeftOfStrips(const BlurFrame<Depth>& f, std::int32_t k) {
    const BlurPlan& plan = f.plan;
    typename V::Q sum = V::ZeroQ();
    RowValues<0, V, Depth> values(f, k, 0, 0);
    std::int32_t c = 0;
    for (std::size_t strip = 1; strip < Strips(plan); ++strip) {
        for (; c < plan.stripBegin[strip]; ++c) sum = V::AddQ(sum, values(c));
        V::StoreQ(f.StripCarry(0, k, strip), sum);
    }
}

// Where a row's running sum of round 1's results is kept, by column: left of each tile's
// window (for round 2's rows there) and of each strip (for round 2's CarryDown).
struct CarryPoint {
    std::int32_t column;  // the last column of the sum
    std::int32_t tile;    // or -1
    std::int32_t strip;   // or -1
};

std::vector<CarryPoint> CarryPoints(const BlurPlan& plan) {
    std::vector<CarryPoint> points;
    for (std::size_t t = 1; t < Tiles(plan); ++t) {
        const Window window = TileWindow(plan, t);
        if (window.begin > 0)
            points.push_back(CarryPoint{window.begin - 1, static_cast<std::int32_t>(t), -1});
    }
    for (std::size_t s = 1; s < Strips(plan); ++s)
        points.push_back(CarryPoint{plan.stripBegin[s] - 1, -1, static_cast<std::int32_t>(s)});
    std::sort(points.begin(), points.end(),
              [](const CarryPoint& a, const CarryPoint& b) { return a.column < b.column; });
    return points;
}

// One round of one block: its table made tile by tile in its ring, every pixel of its rows
// filtered. Round 1 writes the blurred values and notes the running sums of its results;
// round 2 writes the destination.
template <int Round, class V, class Depth>
void FilterBlock(const BlurFrame<Depth>& f, std::size_t block,
                 const std::vector<CarryPoint>& points) {
    const BlurPlan& plan = f.plan;
    const std::int32_t begin = plan.blockBegin[block];
    const std::int32_t end = plan.blockBegin[block + 1];
    const std::int32_t first = FirstTableRow(plan, block);
    const std::int32_t last = LastTableRow(plan, block);
    double* ring = f.rings + static_cast<std::int64_t>(block) * f.RingDoubles();
    const std::int64_t ringStride = static_cast<std::int64_t>(plan.ringColumns) * kQuad;
    auto ringRow = [&](std::int32_t k) {
        return ring + static_cast<std::int64_t>((k - first) % plan.ringRows) * ringStride;
    };
    const double** rows = f.rowPointers;
    for (std::size_t b = 0; b < block; ++b) rows += f.RowPointers(b);
    const std::int32_t firstPointer = begin - plan.reach;
    for (std::int64_t j = 0; j < f.RowPointers(block); ++j) {
        const std::int64_t k = firstPointer + j;
        rows[j] =
            k < 0 ? f.zeros
                  : ringRow(static_cast<std::int32_t>(std::min<std::int64_t>(k, plan.height - 1)));
    }
    double* carries = f.windowCarries;
    for (std::size_t b = 0; b < block; ++b) carries += 2 * f.TableRowsOf(b) * kQuad;
    double* carriesIn = carries;
    double* carriesOut = carries + f.TableRowsOf(block) * kQuad;

    double* rowSums = f.rowSums + static_cast<std::int64_t>(begin) * kQuad;
    std::memset(rowSums, 0, static_cast<std::size_t>(end - begin) * kQuad * sizeof(double));
    std::fill(f.rowCursors + begin, f.rowCursors + end, 0);
    for (std::size_t t = 0; t < Tiles(plan); ++t) {
        const Window window = TileWindow(plan, t);
        const std::int32_t count = window.end - window.begin;
        std::int32_t record = -1;
        if (Round == 0 && t + 1 < Tiles(plan) && TileWindow(plan, t + 1).begin > 0)
            record = TileWindow(plan, t + 1).begin - 1 - window.begin;
        auto makeRow = [&](std::int32_t k) {
            double* out = ringRow(k) + kRingPad * kQuad;
            const double* above = nullptr;
            if (k > first)
                above = ringRow(k - 1) + kRingPad * kQuad;
            else if (k > 0)
                above =
                    f.Checkpoint(Round, block) + static_cast<std::int64_t>(window.begin) * kQuad;
            typename V::Q sum = V::ZeroQ();
            std::int64_t blurredBefore = 0;
            if (window.begin > 0) {
                sum = V::LoadQ(Round == 0 ? carriesIn + (k - first) * kQuad : f.TileCarry(k, t));
                if (Round == 1) blurredBefore = *f.TileCount(k, t);
            }
            MakeTableRow<V>(out, above, sum, count,
                            RowValues<Round, V, Depth>(f, k, window.begin, blurredBefore), record,
                            carriesOut + (k - first) * kQuad);
            for (std::int32_t p = 0; p < kRingPad; ++p) {
                if (window.begin == 0) V::StoreQ(out - (p + 1) * kQuad, V::ZeroQ());
                if (window.end == plan.width)
                    V::StoreQ(out + (count + p) * kQuad, V::LoadQ(out + (count - 1) * kQuad));
            }
        };
        const TableRows table{rows,
                              firstPointer,
                              firstPointer + static_cast<std::int32_t>(f.RowPointers(block)) - 1,
                              window.begin - kRingPad,
                              window.end + kRingPad - 1,
                              plan.width,
                              plan.height};
        const std::int32_t tileBegin = plan.tileBegin[t];
        const std::int32_t tileEnd = plan.tileBegin[t + 1];
        std::int32_t made = first - 1;
        for (std::int32_t r = begin; r < end; ++r) {
            const std::int32_t needed = std::min(last, r + plan.reach);
            while (made < needed) makeRow(++made);
            const float* heat = f.heat.Row(r);
            if (Round == 0) {
                typename V::Q sum = V::LoadQ(rowSums + (r - begin) * kQuad);
                std::int64_t& blurredSoFar = f.rowCursors[r];
                std::size_t point = 0;
                while (point < points.size() && points[point].column < tileBegin) ++point;
                auto add = [&](std::int32_t c, typename V::Q value) {
                    sum = V::AddQ(sum, value);
                    for (; point < points.size() && points[point].column == c; ++point) {
                        const CarryPoint& at = points[point];
                        if (at.tile >= 0) {
                            V::StoreQ(f.TileCarry(r, static_cast<std::size_t>(at.tile)), sum);
                            *f.TileCount(r, static_cast<std::size_t>(at.tile)) = blurredSoFar;
                        } else {
                            V::StoreQ(f.StripCarry(1, r, static_cast<std::size_t>(at.strip)), sum);
                            *f.StripCount(r, static_cast<std::size_t>(at.strip)) = blurredSoFar;
                        }
                    }
                };
                FilterRow<V>(
                    table, heat, r, tileBegin, tileEnd,
                    [&](std::int32_t c, typename V::Q value) {
                        V::StoreQ(f.Blurred(r, blurredSoFar++), value);
                        add(c, value);
                    },
                    [&](std::int32_t c) { add(c, LoadPixel<V, Depth>(f.Source(r, c))); });
                V::StoreQ(rowSums + (r - begin) * kQuad, sum);
            } else {
                FilterRow<V>(
                    table, heat, r, tileBegin, tileEnd,
                    [&](std::int32_t c, typename V::Q value) {
                        alignas(32) double channels[kQuad];
                        V::StoreQ(channels, value);
                        typename Depth::Channel* out = f.Destination(r, c);
                        for (int k = 0; k < kQuad; ++k) out[k] = StoreChannel<Depth>(channels[k]);
                    },
                    [&](std::int32_t c) { CopyPixel<Depth>(f.Source(r, c), f.Destination(r, c)); });
            }
        }
        std::swap(carriesIn, carriesOut);
    }
}

// One round: the checkpoints of every block, then every block.
template <int Round, class V, class Depth>
void FilterRound(const BlurFrame<Depth>& f, const std::vector<CarryPoint>& points, double* above) {
    const BlurPlan& plan = f.plan;
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t s = band.begin; s < band.end; ++s)
                CarryDown<Round, V>(f, static_cast<std::size_t>(s),
                                    above + static_cast<std::int64_t>(plan.stripBegin[s]) * kQuad);
            return true;
        },
        static_cast<std::int32_t>(Strips(plan)));
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t b = band.begin; b < band.end; ++b)
                FilterBlock<Round, V>(f, static_cast<std::size_t>(b), points);
            return true;
        },
        static_cast<std::int32_t>(Blocks(plan)));
}

// Every pixel kept: StoreChannel of its loaded value.
template <class Depth>
void CopyImage(const ImageView& displaced, const ImageView& destination) {
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r) {
                const auto* in = RowOf<Depth>(displaced, r);
                auto* out = RowOf<Depth>(destination, r);
                for (std::int32_t c = 0; c < destination.width; ++c)
                    CopyPixel<Depth>(in + c * kChannelsPerPixel, out + c * kChannelsPerPixel);
            }
            return true;
        },
        destination.height);
}

// False where the plan's rings would not fit: the reference filters those frames.
template <class V, class Depth>
bool VectorApplyHeatBlur(const ImageView& displaced, const ImageView& destination,
                         const float* smoothedHeat) {
    const std::int32_t width = destination.width;
    const std::int32_t height = destination.height;
    const BlurPlan plan = PlanHeatBlur(smoothedHeat, width, height);
    if (!plan.blurs) {
        CopyImage<Depth>(displaced, destination);
        return true;
    }
    if (!plan.fits) return false;

    const std::int64_t blocks = static_cast<std::int64_t>(Blocks(plan));
    const std::int64_t strips = static_cast<std::int64_t>(Strips(plan));
    const std::int64_t tiles = static_cast<std::int64_t>(Tiles(plan));
    FrameBuffer<double> blurred(CheckedCount<double>(plan.blurredBefore.back(), kQuad));
    FrameBuffer<double> checkpoints(CheckedCount<double>(2 * blocks, width, kQuad));
    FrameBuffer<double> stripCarries(CheckedCount<double>(2 * height, strips, kQuad));
    FrameBuffer<double> tileCarries(CheckedCount<double>(height, tiles, kQuad));
    FrameBuffer<std::int64_t> tileCounts(CheckedCount<std::int64_t>(height, tiles));
    FrameBuffer<std::int64_t> stripCounts(CheckedCount<std::int64_t>(height, strips));
    FrameBuffer<std::int64_t> rowCursors(CheckedCount<std::int64_t>(height, 1));
    const std::int64_t ringDoubles =
        static_cast<std::int64_t>(plan.ringRows) * plan.ringColumns * kQuad;
    FrameBuffer<double> rings(CheckedCount<double>(blocks, ringDoubles));
    FrameBuffer<const double*> rowPointers(
        CheckedCount<const double*>(height + blocks * 2 * plan.reach, 1));
    FrameBuffer<double> windowCarries(
        CheckedCount<double>(2 * (height + blocks * 2 * plan.reach), kQuad));
    FrameBuffer<double> rowSums(CheckedCount<double>(height, kQuad));
    FrameBuffer<double> zeros(CheckedCount<double>(plan.ringColumns, kQuad));
    std::memset(zeros.data(), 0, zeros.size() * sizeof(double));
    FrameBuffer<double> above(CheckedCount<double>(width, kQuad));

    BlurFrame<Depth> f{plan,
                       displaced,
                       destination,
                       Plane<const float>{smoothedHeat, width, height, width},
                       blurred.data(),
                       {checkpoints.data(), checkpoints.data() + blocks * width * kQuad},
                       {stripCarries.data(), stripCarries.data() + height * strips * kQuad},
                       tileCarries.data(),
                       tileCounts.data(),
                       stripCounts.data(),
                       rowCursors.data(),
                       rings.data(),
                       rowPointers.data(),
                       windowCarries.data(),
                       rowSums.data(),
                       zeros.data()};
    const std::vector<CarryPoint> points = CarryPoints(plan);
    const std::int32_t carriedRows = FirstTableRow(plan, Blocks(plan) - 1);
    if (strips > 1 && carriedRows > 0)
        RunPass(
            [&](ThreadWorkData& band) {
                for (std::int32_t k = band.begin; k < band.end; ++k) SumLeftOfStrips<V>(f, k);
                return true;
            },
            carriedRows);
    FilterRound<0, V>(f, points, above.data());
    FilterRound<1, V>(f, points, above.data());
    return true;
}

// ---- the heat-map smoothing ------------------------------------------------------------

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
