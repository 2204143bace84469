// The heat blur, written once over a level's vector operations (V) and compiled once per
// level of simd_levels.h.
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

#include "effect/render/heat_blur/heat_blur_kernels.h"

// Everything after simd_kernel_begin.h is compiled for the level; the order matters.
// clang-format off
#define QUIVERA_SIMD_PASS heat_blur
#include "effect/render/simd/simd_kernel_begin.h"
// clang-format on

namespace quivera::QUIVERA_SIMD_KERNELS {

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

// StoreChannel of a pixel's channels.
template <class V, class Depth>
void StorePixel(typename Depth::Channel* out, typename V::Q value) {
    if constexpr (Depth::kIntegerChannels) {
        value = V::AddQ(V::MulQ(value, Depth::kBlurStoreScale), V::Set1Q(kStoreTolerance));
        // Truncate's clamps; max before min, so that a NaN becomes 0 as there.
        value = V::MinQ(V::MaxQ(value, V::ZeroQ()), V::Set1Q(Depth::kTruncateMax));
    }
    V::StoreChannels(out, value);
}

// StoreChannel of `count` loaded pixels: their channels again, but 0 for a non-finite
// float.
template <class Depth>
void CopyPixels(const typename Depth::Channel* in, typename Depth::Channel* out,
                std::int32_t count) {
    const std::size_t channels = static_cast<std::size_t>(count) * kChannelsPerPixel;
    if (Depth::kIntegerChannels) {
        std::memcpy(out, in, channels * sizeof(typename Depth::Channel));
        return;
    }
    const __m128 magnitude = _mm_set1_ps(-0.0f);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const float* from = reinterpret_cast<const float*>(in);
    float* to = reinterpret_cast<float*>(out);
    for (std::size_t k = 0; k < channels; k += kChannelsPerPixel) {
        const __m128 v = _mm_loadu_ps(from + k);
        _mm_storeu_ps(to + k, _mm_and_ps(v, _mm_cmplt_ps(_mm_andnot_ps(magnitude, v), infinity)));
    }
}

// The index of the lowest bit set in a nonzero mask.
inline int LowestBit(unsigned mask) {
    return __builtin_ctz(mask);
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
        const double* const rows[4] = {table.rows[row[0][k]], table.rows[row[0][k] + 1],
                                       table.rows[row[1][k]], table.rows[row[1][k] + 1]};
        const double x[2] = {columnWeight[0][k], columnWeight[1][k]};
        const double y[2] = {rowWeight[0][k], rowWeight[1][k]};
        return V::DivQ(V::BoxSum(rows, column[0][k] * kQuad, column[1][k] * kQuad, x, y), area[k]);
    }
};

// The pixels of row r from begin to end - 1 whose heat exceeds 1, in column order:
// blurred(c, value) with their new values.
template <class V, class Blurred>
void FilterRow(const TableRows& table, const float* heat, std::int32_t r, std::int32_t begin,
               std::int32_t end, Blurred blurred) {
    constexpr int kLanes = V::kDoubles;
    Boxes<V> boxes;
    alignas(64) float tail[kLanes];
    for (std::int32_t c = begin; c < end; c += kLanes) {
        const float* w = heat + c;
        if (end - c < kLanes) {
            for (int k = 0; k < kLanes; ++k) tail[k] = k < end - c ? heat[c + k] : 0.0f;
            w = tail;
        }
        unsigned blurs = V::MaskBitsD(V::GtD(V::LoadFloatsAsD(w), V::Set1D(1.0)));
        if (blurs == 0) continue;
        boxes.Measure(c, r, w, table);
        // Lane by lane, lowest first.
        for (; blurs != 0; blurs &= blurs - 1) {
            const int k = LowestBit(blurs);
            blurred(c + k, boxes.Pixel(table, k));
        }
    }
}

// ---- making a table ------------------------------------------------------------------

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
    // Per round, row and strip: the row's running sum left of the strip, and for round 2
    // the count of blurred values left of it.
    double* stripCarries[kRounds];
    std::int64_t* stripCounts;
    // Per block: its ring of table rows and the row pointers its boxes read through.
    double* rings;
    const double** rowPointers;
    // Per block and table row it makes: the running sum left of the current tile's window
    // and of the next one, and the count of blurred values left of them.
    double* windowCarries;
    std::int64_t* windowCounts;
    // Per row: round 1's blurred values kept so far.
    std::int64_t* rowCounts;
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
    std::int64_t StripIndex(std::int32_t r, std::size_t strip) const {
        return static_cast<std::int64_t>(r) * static_cast<std::int64_t>(Strips(plan)) +
               static_cast<std::int64_t>(strip);
    }
    const Channel* Source(std::int32_t r, std::int32_t c) const {
        return RowOf<Depth>(displaced, r) + static_cast<std::int64_t>(c) * kChannelsPerPixel;
    }
    Channel* Destination(std::int32_t r, std::int32_t c) const {
        return RowOf<Depth>(destination, r) + static_cast<std::int64_t>(c) * kChannelsPerPixel;
    }
    // Round 1's blurred value `index` of row r.
    double* Blurred(std::int32_t r, std::int64_t index) const {
        return blurred + (plan.blurredBefore[static_cast<std::size_t>(r)] + index) * kQuad;
    }
};

// The values of row k a round's table sums, in column order from column `begin` on:
// round 1 reads the displaced image, round 2 reads round 1's results, of which
// `blurredBefore` lie before column `begin`.
template <int Round, class V, class Depth>
class RowValues {
public:
    RowValues(const BlurFrame<Depth>& f, std::int32_t k, std::int32_t begin,
              std::int64_t blurredBefore)
        : source_(f.Source(k, begin)), heat_(f.heat.Row(k) + begin) {
        if (Round == 1) first_ = next_ = f.Blurred(k, blurredBefore);
        before_ = blurredBefore;
    }

    // The value of column begin + j; called for j = 0, 1, 2, ...
    typename V::Q operator()(std::int32_t j) {
        const typename V::Q loaded =
            LoadPixel<V, Depth>(source_ + static_cast<std::int64_t>(j) * kChannelsPerPixel);
        if (Round == 0) return loaded;
        // Without a branch, which the edges of hot regions would mislead: the next blurred
        // value is read either way (one past the last of the frame is there to be read).
        const bool blurred = heat_[j] > 1.0f;
        const typename V::Q value = V::PickQ(blurred, V::LoadQ(next_), loaded);
        next_ += blurred ? kQuad : 0;
        return value;
    }

    // Blurred values of the row left of the next column.
    std::int64_t Taken() const { return before_ + (next_ - first_) / kQuad; }

private:
    const typename Depth::Channel* source_;
    const float* heat_;
    const double* first_ = nullptr;
    const double* next_ = nullptr;
    std::int64_t before_;
};

// Entries from to to - 1 of one or two consecutive table rows (two at once keep two
// running sums in flight: each is a chain of dependent additions). Each row's entry is its
// running sum plus the entry above; the first row's are at `above` (if kAbove: not in the
// table's first row), the second row's are the first's. Everything the loop carries is
// a local, so that no store to the rows can make the compiler reload it.
template <int Rows, bool kAbove, class V, class Values>
void SumRows(double* const out[Rows], const double* above, typename V::Q sum[Rows],
             Values values[Rows], std::int32_t from, std::int32_t to) {
    typename V::Q sum0 = sum[0];
    typename V::Q sum1 = sum[Rows - 1];
    Values values0 = values[0];
    Values values1 = values[Rows - 1];
    double* const out0 = out[0];
    double* const out1 = out[Rows - 1];
    for (std::int32_t j = from; j < to; ++j) {
        sum0 = V::AddQ(sum0, values0(j));
        if (Rows == 2) sum1 = V::AddQ(sum1, values1(j));
        typename V::Q entry = sum0;
        if (kAbove) entry = V::AddQ(entry, V::LoadQ(above + j * kQuad));
        V::StoreQ(out0 + j * kQuad, entry);
        if (Rows == 2) V::StoreQ(out1 + j * kQuad, V::AddQ(sum1, entry));
    }
    sum[0] = sum0;
    values[0] = values0;
    if (Rows == 2) {
        sum[1] = sum1;
        values[1] = values1;
    }
}

// Entries 0 to count - 1 of `Rows` (1 or 2) consecutive table rows, as SumRows makes
// them, from each row's sum over the columns before (sum[i]). After entry `record` (if
// any), each row's running sum and count of blurred values are also kept in
// recordedSum[i] and recordedCount[i].
template <int Rows, class V, class Values>
void MakeTableRows(double* const out[Rows], const double* above, typename V::Q sum[Rows],
                   Values values[Rows], std::int32_t count, std::int32_t record,
                   double* const recordedSum[Rows], std::int64_t* const recordedCount[Rows]) {
    auto rows = [&](std::int32_t from, std::int32_t to) {
        if (above != nullptr)
            SumRows<Rows, true, V>(out, above, sum, values, from, to);
        else
            SumRows<Rows, false, V>(out, above, sum, values, from, to);
    };
    if (record < 0 || record >= count) {
        rows(0, count);
        return;
    }
    rows(0, record + 1);
    for (int i = 0; i < Rows; ++i) {
        V::StoreQ(recordedSum[i], sum[i]);
        *recordedCount[i] = values[i].Taken();
    }
    rows(record + 1, count);
}

// Round r's running sums of rows [begin, end) left of every strip (and for round 2 the
// blurred values there), for the rows CarryDown goes through.
template <int Round, class V, class Depth>
void SumLeftOfStrips(const BlurFrame<Depth>& f, std::int32_t begin, std::int32_t end) {
    const BlurPlan& plan = f.plan;
    const std::int32_t last = plan.stripBegin[Strips(plan) - 1];
    for (std::int32_t k = begin; k < end; k += 2) {
        // Two rows at once, as MakeTableRows does.
        const int rows = std::min(2, end - k);
        RowValues<Round, V, Depth> values[2] = {{f, k, 0, 0}, {f, k + rows - 1, 0, 0}};
        typename V::Q sum[2] = {V::ZeroQ(), V::ZeroQ()};
        std::size_t strip = 1;
        for (std::int32_t c = 0; c < last; ++c) {
            sum[0] = V::AddQ(sum[0], values[0](c));
            sum[1] = V::AddQ(sum[1], values[1](c));
            if (c + 1 == plan.stripBegin[strip]) {
                for (int i = 0; i < rows; ++i) {
                    V::StoreQ(f.stripCarries[Round] + f.StripIndex(k + i, strip) * kQuad, sum[i]);
                    if (Round == 1) f.stripCounts[f.StripIndex(k + i, strip)] = values[i].Taken();
                }
                ++strip;
            }
        }
    }
}

// Each strip of columns carries round r's table down from the top, keeping the row above
// each block's first table row as that block's checkpoint.
template <int Round, class V, class Depth>
void CarryDown(const BlurFrame<Depth>& f, std::size_t strip, double* above) {
    const BlurPlan& plan = f.plan;
    const std::int32_t begin = plan.stripBegin[strip];
    const std::int32_t count = plan.stripBegin[strip + 1] - begin;
    std::size_t block = 1;
    while (block < Blocks(plan) && FirstTableRow(plan, block) == 0) ++block;
    if (block == Blocks(plan) || count == 0) return;
    const std::int32_t end = FirstTableRow(plan, Blocks(plan) - 1);
    // Rows two at a time (see MakeTableRows): the first of a pair into `spare`, the second
    // over the row above it, in `last`.
    double* const last = above;
    double* const spare = above + static_cast<std::int64_t>(count) * kQuad;
    for (std::int32_t k = 0; k < end; k += 2) {
        const int rows = std::min(2, end - k);
        typename V::Q sum[2];
        RowValues<Round, V, Depth> values[2] = {{f, k, begin, 0},
                                                {f, std::min(k + 1, end - 1), begin, 0}};
        for (int i = 0; i < rows; ++i) {
            sum[i] = strip == 0
                         ? V::ZeroQ()
                         : V::LoadQ(f.stripCarries[Round] + f.StripIndex(k + i, strip) * kQuad);
            if (Round == 1 && strip > 0)
                values[i] = RowValues<Round, V, Depth>(f, k + i, begin,
                                                       f.stripCounts[f.StripIndex(k + i, strip)]);
        }
        double* const noSum[2] = {nullptr, nullptr};
        std::int64_t* const noCount[2] = {nullptr, nullptr};
        const double* const previous = k == 0 ? nullptr : last;
        if (rows == 2) {
            double* const out[2] = {spare, last};
            MakeTableRows<2, V>(out, previous, sum, values, count, -1, noSum, noCount);
        } else {
            double* const out[1] = {last};
            MakeTableRows<1, V>(out, previous, sum, values, count, -1, noSum, noCount);
        }
        for (int i = 0; i < rows; ++i) {
            const double* const row = rows == 2 && i == 0 ? spare : last;
            while (block < Blocks(plan) && FirstTableRow(plan, block) - 1 == k + i) {
                std::memcpy(f.Checkpoint(Round, block) + static_cast<std::int64_t>(begin) * kQuad,
                            row, static_cast<std::size_t>(count) * kQuad * sizeof(double));
                ++block;
            }
        }
    }
}

// One round of one block: its table made tile by tile in its ring, the blurred pixels of
// its rows filtered. Round 1 keeps their values; round 2 writes the destination.
template <int Round, class V, class Depth>
void FilterBlock(const BlurFrame<Depth>& f, std::size_t block) {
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
    // Row pointers: a row of zeros above the table, the last row below it.
    const double** rows = f.rowPointers;
    double* windowCarries = f.windowCarries;
    std::int64_t* windowCounts = f.windowCounts;
    for (std::size_t b = 0; b < block; ++b) {
        rows += f.RowPointers(b);
        windowCarries += 2 * f.TableRowsOf(b) * kQuad;
        windowCounts += 2 * f.TableRowsOf(b);
    }
    const std::int32_t firstPointer = begin - plan.reach;
    for (std::int64_t j = 0; j < f.RowPointers(block); ++j) {
        const std::int64_t k = firstPointer + j;
        rows[j] =
            k < 0 ? f.zeros
                  : ringRow(static_cast<std::int32_t>(std::min<std::int64_t>(k, plan.height - 1)));
    }
    // Each tile's windows begin where the last one's sums were kept.
    const std::int64_t tableRows = f.TableRowsOf(block);
    double* carries[2] = {windowCarries, windowCarries + tableRows * kQuad};
    std::int64_t* counts[2] = {windowCounts, windowCounts + tableRows};

    for (std::size_t t = 0; t < Tiles(plan); ++t) {
        const Window window = TileWindow(plan, t);
        const std::int32_t count = window.end - window.begin;
        const bool carried = window.begin > 0;
        std::int32_t record = -1;
        if (t + 1 < Tiles(plan) && TileWindow(plan, t + 1).begin > 0)
            record = TileWindow(plan, t + 1).begin - 1 - window.begin;
        // Table rows k to k + rows - 1 of this tile.
        auto makeRows = [&](std::int32_t k, int rowCount) {
            double* out[2];
            typename V::Q sum[2];
            RowValues<Round, V, Depth> values[2] = {{f, k, window.begin, 0},
                                                    {f, k, window.begin, 0}};
            double* recordedSum[2];
            std::int64_t* recordedCount[2];
            for (int i = 0; i < rowCount; ++i) {
                const std::int64_t at = k + i - first;
                out[i] = ringRow(k + i) + kRingPad * kQuad;
                sum[i] = carried ? V::LoadQ(carries[0] + at * kQuad) : V::ZeroQ();
                values[i] =
                    RowValues<Round, V, Depth>(f, k + i, window.begin, carried ? counts[0][at] : 0);
                recordedSum[i] = carries[1] + at * kQuad;
                recordedCount[i] = counts[1] + at;
            }
            const double* above = nullptr;
            if (k > first)
                above = ringRow(k - 1) + kRingPad * kQuad;
            else if (k > 0)
                above =
                    f.Checkpoint(Round, block) + static_cast<std::int64_t>(window.begin) * kQuad;
            if (rowCount == 2)
                MakeTableRows<2, V>(out, above, sum, values, count, record, recordedSum,
                                    recordedCount);
            else
                MakeTableRows<1, V>(out, above, sum, values, count, record, recordedSum,
                                    recordedCount);
            for (int i = 0; i < rowCount; ++i) {
                for (std::int32_t p = 0; p < kRingPad; ++p) {
                    if (window.begin == 0) V::StoreQ(out[i] - (p + 1) * kQuad, V::ZeroQ());
                    if (window.end == plan.width)
                        V::StoreQ(out[i] + (count + p) * kQuad,
                                  V::LoadQ(out[i] + (count - 1) * kQuad));
                }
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
            while (made < needed) {
                const int rowCount = made + 2 <= last ? 2 : 1;
                makeRows(made + 1, rowCount);
                made += rowCount;
            }
            const float* heat = f.heat.Row(r);
            if (Round == 0) {
                // Blurred values go after those of the tiles before, in column order.
                std::int64_t& kept = f.rowCounts[r];
                if (t == 0) kept = 0;
                FilterRow<V>(table, heat, r, tileBegin, tileEnd,
                             [&](std::int32_t, typename V::Q value) {
                                 V::StoreQ(f.Blurred(r, kept++), value);
                             });
            } else {
                // Every pixel copied, then the blurred ones written over.
                CopyPixels<Depth>(f.Source(r, tileBegin), f.Destination(r, tileBegin),
                                  tileEnd - tileBegin);
                FilterRow<V>(table, heat, r, tileBegin, tileEnd,
                             [&](std::int32_t c, typename V::Q value) {
                                 StorePixel<V, Depth>(f.Destination(r, c), value);
                             });
            }
        }
        std::swap(carries[0], carries[1]);
        std::swap(counts[0], counts[1]);
    }
}

// One round: the checkpoints of every block, then every block.
template <int Round, class V, class Depth>
void FilterRound(const BlurFrame<Depth>& f, double* above) {
    const BlurPlan& plan = f.plan;
    const std::int32_t carriedRows = FirstTableRow(plan, Blocks(plan) - 1);
    if (Strips(plan) > 1 && carriedRows > 0)
        RunPass(
            [&](ThreadWorkData& band) {
                SumLeftOfStrips<Round, V>(f, band.begin, band.end);
                return true;
            },
            carriedRows);
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t s = band.begin; s < band.end; ++s)
                CarryDown<Round, V>(
                    f, static_cast<std::size_t>(s),
                    above + 2 * static_cast<std::int64_t>(plan.stripBegin[s]) * kQuad);
            return true;
        },
        static_cast<std::int32_t>(Strips(plan)));
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t b = band.begin; b < band.end; ++b)
                FilterBlock<Round, V>(f, static_cast<std::size_t>(b));
            return true;
        },
        static_cast<std::int32_t>(Blocks(plan)));
}

// Every pixel kept: StoreChannel of its loaded value.
template <class Depth>
void CopyImage(const ImageView& displaced, const ImageView& destination) {
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t r = band.begin; r < band.end; ++r)
                CopyPixels<Depth>(RowOf<Depth>(displaced, r), RowOf<Depth>(destination, r),
                                  destination.width);
            return true;
        },
        destination.height);
}

template <class V, class Depth>
VectorBlurResult VectorApplyHeatBlur(const ImageView& displaced, const ImageView& destination,
                                     const float* smoothedHeat) {
    const std::int32_t width = destination.width;
    const std::int32_t height = destination.height;
    const BlurPlan plan = PlanHeatBlur(smoothedHeat, width, height);
    if (!plan.blurs) {
        CopyImage<Depth>(displaced, destination);
        return VectorBlurResult::kFiltered;
    }
    if (!plan.fits) return VectorBlurResult::kNeedsReference;

    const std::int64_t blocks = static_cast<std::int64_t>(Blocks(plan));
    const std::int64_t strips = static_cast<std::int64_t>(Strips(plan));
    const BlurPlan::Counts& n = plan.counts;
    FrameBuffer<double> blurred(n.blurred);
    FrameBuffer<double> checkpoints(n.checkpoints);
    FrameBuffer<double> stripCarries(n.stripCarries);
    FrameBuffer<std::int64_t> stripCounts(n.stripCounts);
    FrameBuffer<double> rings(n.rings);
    FrameBuffer<const double*> rowPointers(n.rowPointers);
    FrameBuffer<double> windowCarries(n.windowCarries);
    FrameBuffer<std::int64_t> windowCounts(n.windowCounts);
    FrameBuffer<std::int64_t> rowCounts(n.rowCounts);
    FrameBuffer<double> zeros(n.zeros);
    std::memset(zeros.data(), 0, zeros.size() * sizeof(double));
    // CarryDown's rows: two per strip.
    FrameBuffer<double> above(n.above);

    BlurFrame<Depth> f{plan,
                       displaced,
                       destination,
                       Plane<const float>{smoothedHeat, width, height, width},
                       blurred.data(),
                       {checkpoints.data(), checkpoints.data() + blocks * width * kQuad},
                       {stripCarries.data(), stripCarries.data() + height * strips * kQuad},
                       stripCounts.data(),
                       rings.data(),
                       rowPointers.data(),
                       windowCarries.data(),
                       windowCounts.data(),
                       rowCounts.data(),
                       zeros.data()};
    FilterRound<0, V>(f, above.data());
    FilterRound<1, V>(f, above.data());
    return VectorBlurResult::kFiltered;
}

template <class Depth>
VectorBlurResult Blur(const ImageView& displaced, const ImageView& destination,
                      const float* smoothedHeat) {
    return VectorApplyHeatBlur<QUIVERA_SIMD_OPERATIONS, Depth>(displaced, destination,
                                                               smoothedHeat);
}

}  // namespace

extern const HeatBlurKernels kKernels = {&Blur<Depth8>, &Blur<Depth16>, &Blur<DepthFloat>};

}  // namespace quivera::QUIVERA_SIMD_KERNELS

#include "effect/render/simd/simd_kernel_end.h"
