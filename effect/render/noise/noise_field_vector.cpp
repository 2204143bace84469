// Pass 1 of the noise field, written once over a level's vector operations (V) and
// compiled once per level of simd_levels.h.
//
// Each lane is one pixel and computes exactly what noise_detail::PixelNoise computes for
// it. What a row shares is computed once per row and octave: along a row y and z are the
// same for every pixel, so their cells, fades and the parts of the eight gradient terms
// that do not involve x are row constants, and the permutation's corner hashes depend on
// x's cell alone; they are kept per (y, z) cell pair, which changes only every few rows.
//
// A gradient term of ImprovedNoise3 is the sum of two of +-x, +-y, +-z. Here it is
// gx * x + rest, with gx in {-1, 0, 1} and rest the part without x, summed as Grad sums
// it: where gx is 1 or -1 this is the same sum; where it is 0, adding 0 * x changes at
// most the sign of a zero, and no zero's sign survives FractalNoise's sum (it starts at
// +0, and +0 + -0 is +0), so the field's bits are the reference's.
#include "effect/render/noise/noise_field_kernels.h"

// Everything after simd_kernel_begin.h is compiled for the level; the order matters.
// clang-format off
#define QUIVERA_SIMD_PASS noise
#include "effect/render/simd/simd_kernel_begin.h"
#include "effect/render/simd/det_math_vector.h"
// clang-format on

namespace quivera::QUIVERA_SIMD_KERNELS {

namespace {

// Octaves past this many run the reference code (their lattice is far finer than a pixel).
constexpr std::int32_t kMaxVectorOctaves = 64;
// Corner-hash tables kept per band, by the (y, z) cells they were made for.
constexpr int kCodeSlots = 16;

// gx of each gradient: the sign of its x term, 0 when it has none.
constexpr float kGradientX[16] = {1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0, 1, 0, -1, 0};

// The terms of gradient h that do not involve x, summed as Grad sums them.
float GradientRest(std::int32_t h, float y, float z) {
    if (h < 8) {
        const float v = h < 4 ? y : z;
        return (h & 2) == 0 ? v : -v;
    }
    const float u = (h & 1) == 0 ? y : -y;
    if (h == 12 || h == 14) return u;
    return u + ((h & 2) == 0 ? z : -z);
}

// The corner hashes of every x cell for one (y, z) cell pair, 4 bits per corner, with the
// first entries repeated past 255 so that a run of cells can be read in one load.
struct CornerCodes {
    std::int32_t Y = -1, Z = -1;
    std::uint32_t codes[256 + 16];

    void Fill(std::int32_t y, std::int32_t z) {
        for (std::int32_t x = 0; x < 256; ++x) {
            std::int32_t hash[8];
            noise_detail::CornerHashes(x, y, z, hash);
            std::uint32_t packed = 0;
            for (int k = 0; k < 8; ++k)
                packed |= static_cast<std::uint32_t>(hash[k] & 15) << (4 * k);
            codes[x] = packed;
        }
        for (int k = 0; k < 16; ++k) codes[256 + k] = codes[k];
        Y = y;
        Z = z;
    }
};

// One octave's share of a row.
struct OctaveRow {
    bool live = false;   // y and z finite; otherwise the octave adds 0
    float v = 0, w = 0;  // fades of y and z
    const std::uint32_t* codes = nullptr;
    // GradientRest of every gradient for the corner's y offset (fy, fy - 1) and z offset
    // (fz, fz - 1): index (y step) + 2 (z step).
    float rest[4][16];
};

template <class V>
typename V::F VectorFade(typename V::F t) {
    const auto cube = V::Mul(V::Mul(t, t), t);
    const auto inner =
        V::Add(V::Mul(t, V::Sub(V::Mul(t, V::Set1(6.0f)), V::Set1(15.0f))), V::Set1(10.0f));
    return V::Mul(cube, inner);
}

template <class V>
typename V::F VectorLerp(typename V::F t, typename V::F a, typename V::F b) {
    return V::Add(a, V::Mul(t, V::Sub(b, a)));
}

// ClampUnit of every lane: NaN goes to 0.
template <class V>
typename V::F VectorClampUnit(typename V::F n) {
    return V::KeepWhere(V::Ordered(n), V::Min(V::Max(n, V::Set1(-1.0f)), V::Set1(1.0f)));
}

// ImprovedNoise3 of every lane at the row's y and z, for one octave.
template <class V>
typename V::F VectorNoise(typename V::F x, const OctaveRow& row,
                          const typename V::Table16 (&rest)[4], const typename V::Table16& gx) {
    using F = typename V::F;
    const auto finite = V::Lt(V::Abs(x), V::Set1(std::numeric_limits<float>::infinity()));
    // noise_detail::FloorAndCell, lane by lane.
    F floored = V::ToFloat(V::Truncate(x));
    floored = V::Select(V::Gt(floored, x), V::Sub(floored, V::Set1(1.0f)), floored);
    const auto small = V::Lt(V::Abs(x), V::Set1(8388608.0f));
    F cellSource = floored;
    if (!V::All(small)) {
        const F wrapped =
            V::Sub(x, V::Mul(V::Set1(256.0f), VectorFloor<V>(V::Mul(x, V::Set1(1.0f / 256.0f)))));
        cellSource = V::Select(small, floored, wrapped);
        floored = V::Select(small, floored, x);
    }
    const auto cell = V::AndI(V::Truncate(cellSource), V::Set1I(255));
    const F offset = V::Sub(x, floored);
    const F offsetLess1 = V::Sub(offset, V::Set1(1.0f));
    const F u = VectorFade<V>(offset);
    const auto codes = V::Gather(row.codes, cell);
    F g[8];
    for (int k = 0; k < 8; ++k) {
        const auto code = V::ShiftRight(codes, 4 * k);
        g[k] = V::Add(V::Mul(V::Lookup(gx, code), (k & 1) == 0 ? offset : offsetLess1),
                      V::Lookup(rest[(k >> 1) & 3], code));
    }
    const F v = V::Set1(row.v);
    const F w = V::Set1(row.w);
    const F n = VectorLerp<V>(
        w, VectorLerp<V>(v, VectorLerp<V>(u, g[0], g[1]), VectorLerp<V>(u, g[2], g[3])),
        VectorLerp<V>(v, VectorLerp<V>(u, g[4], g[5]), VectorLerp<V>(u, g[6], g[7])));
    // ImprovedNoise3 is 0 where a coordinate is not finite.
    return V::KeepWhere(finite, n);
}

template <class V, class Depth>
void VectorNoiseRows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
                     const Plane<float>& field) {
    using F = typename V::F;
    constexpr int kLanes = V::kFloats;
    const NoiseFrameValues& values = in.values;
    const std::int32_t width = field.width;
    if (values.octaves > kMaxVectorOctaves) {
        for (std::int32_t i = begin; i < end; ++i) {
            const float y = noise_detail::RowCoordinate(values, i);
            for (std::int32_t j = 0; j < width; ++j)
                field.Row(i)[j] = noise_detail::PixelNoise(in, y, j, i);
        }
        return;
    }
    const std::int32_t octaves = values.octaves > 0 ? values.octaves : 0;
    const auto slots = std::make_unique<CornerCodes[]>(kCodeSlots);
    std::vector<OctaveRow> rows(static_cast<std::size_t>(octaves));
    const typename V::Table16 gx = V::LoadTable16(kGradientX);
    const F one = V::Set1(1.0f);

    for (std::int32_t i = begin; i < end; ++i) {
        const float rowY = noise_detail::RowCoordinate(values, i);
        float y = rowY;
        float z = values.timeCoordinate;
        for (std::int32_t octave = 0; octave < octaves; ++octave) {
            OctaveRow& row = rows[static_cast<std::size_t>(octave)];
            row.live = std::isfinite(y) && std::isfinite(z);
            if (row.live) {
                std::int32_t Y, Z;
                const float fy = y - noise_detail::FloorAndCell(y, Y);
                const float fz = z - noise_detail::FloorAndCell(z, Z);
                row.v = noise_detail::Fade(fy);
                row.w = noise_detail::Fade(fz);
                CornerCodes& slot = slots[octave % kCodeSlots];
                if (slot.Y != Y || slot.Z != Z) slot.Fill(Y, Z);
                row.codes = slot.codes;
                for (int c = 0; c < 4; ++c) {
                    const float yOffset = (c & 1) == 0 ? fy : fy - 1.0f;
                    const float zOffset = (c & 2) == 0 ? fz : fz - 1.0f;
                    for (std::int32_t h = 0; h < 16; ++h)
                        row.rest[c][h] = GradientRest(h, yOffset, zOffset);
                }
            }
            y *= 2.0f;
            z *= 2.0f;
        }

        float* out = field.Row(i);
        std::int32_t j = 0;
        for (; j + kLanes <= width; j += kLanes) {
            F x = V::Add(V::Div(V::Mul(V::Sub(V::Iota(j), V::Set1(values.offsetX)),
                                       V::Set1(values.aspectFactor)),
                                V::Set1(values.cellSize)),
                         V::Set1(values.windX));
            F sum = V::Zero();
            float amplitude = 1.0f;
            for (std::int32_t octave = 0; octave < octaves; ++octave) {
                const OctaveRow& row = rows[static_cast<std::size_t>(octave)];
                // An octave whose y or z is not finite adds +0, which changes no sum.
                if (row.live) {
                    const typename V::Table16 rest[4] = {
                        V::LoadTable16(row.rest[0]), V::LoadTable16(row.rest[1]),
                        V::LoadTable16(row.rest[2]), V::LoadTable16(row.rest[3])};
                    sum = V::Add(sum, V::Mul(VectorNoise<V>(x, row, rest, gx), V::Set1(amplitude)));
                }
                x = V::Mul(x, V::Set1(2.0f));
                amplitude *= 0.5f;
            }
            F n = VectorClampUnit<V>(sum);
            n = VectorPow<V>(V::Mul(V::Add(n, one), V::Set1(0.5f)), V::Set1(values.gammaExponent));
            n = V::Sub(V::Mul(V::Set1(2.0f), n), one);
            // The weights of noise_detail::WeighNoise, read lane by lane.
            alignas(64) float weight[kLanes];
            if (in.settings.overrideAlpha) {
                for (int lane = 0; lane < kLanes; ++lane)
                    weight[lane] = static_cast<float>(in.input.PixelClamped(j + lane, i)[0]);
                n = V::Mul(n, V::Mul(V::Load(weight), V::Set1(Depth::kReciprocal)));
            }
            if (in.weighByMask) {
                for (int lane = 0; lane < kLanes; ++lane)
                    weight[lane] = MaskWeight<Depth>(in.mask.PixelOrTransparent(j + lane, i),
                                                     in.settings.maskMode);
                n = V::Mul(n, V::Mul(V::Load(weight), V::Set1(Depth::kReciprocal)));
            }
            V::Store(out + j, VectorClampUnit<V>(n));
        }
        for (; j < width; ++j) out[j] = noise_detail::PixelNoise(in, rowY, j, i);
    }
}

template <class Depth>
void Rows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
          const Plane<float>& field) {
    VectorNoiseRows<QUIVERA_SIMD_OPERATIONS, Depth>(in, begin, end, field);
}

}  // namespace

void Pow(const float* x, const float* y, float* out, std::int32_t count) {
    using V = QUIVERA_SIMD_OPERATIONS;
    std::int32_t k = 0;
    for (; k + V::kFloats <= count; k += V::kFloats)
        V::Store(out + k, VectorPow<V>(V::Load(x + k), V::Load(y + k)));
    for (; k < count; ++k) out[k] = DetPow(x[k], y[k]);
}

extern const NoiseKernels kKernels = {&Rows<Depth8>, &Rows<Depth16>, &Rows<DepthFloat>};

}  // namespace quivera::QUIVERA_SIMD_KERNELS

#include "effect/render/simd/simd_kernel_end.h"
