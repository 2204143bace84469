/*
 * Builds one frame's per-pixel float field of fractal gradient noise, which can then be warped.
 * DeriveNoiseFrameValues turns settings and time into NoiseFrameValues. BuildNoiseField runs pass
 * 1, in which each band of rows goes to a vector row kernel when one exists and to ScalarNoiseRows
 * otherwise; either way every pixel goes through PixelNoise, FractalNoise and ImprovedNoise3, then
 * gamma and weights. For the smoke and incendiary patterns, pass 2 turns the finished field into
 * surface normals and pass 3 resamples the field along them into a second buffer. The passes must
 * run in that order, because passes 2 and 3 read rows that other bands wrote. The noise_detail
 * functions sit outside the anonymous namespace so that other translation units can call them.
 */
#include "effect/render/noise/noise_field.h"

#include <cmath>

#include "effect/render/core/bilinear_taps.h"
#include "effect/render/core/det_math.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/noise/noise_field_kernels.h"
#include "effect/render/schedule/render_pass.h"

namespace quivera {

// Everything here is scalar single-precision code written lane by lane, with no
// reassociation and no library calls whose bits vary between C libraries, so that a
// vector version can reproduce it bit for bit and every build renders the same field.

namespace {

// The permutation of the 2002 reference implementation, stored twice so that indices up
// to 511 need no wrap.
constexpr int kPermutationSource[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180};

// The constexpr constructor fills all 512 entries at compile time with p[i] = source[i & 255], so
// p[256 + k] equals p[k]. With cells in [0, 255], CornerHashes reaches at most p[510 + 1] =
// p[511].
struct PermutationTable {
    std::int32_t p[512];
    constexpr PermutationTable() : p() {
        for (int i = 0; i < 512; ++i) p[i] = kPermutationSource[i & 255];
    }
};

constexpr PermutationTable kPermutation;

constexpr float kHalfPi = 1.5707964f;        // the wind blows toward growing rows at 0
constexpr float kWindUnitsPerSecond = 2.5f;  // noise-space drift per unit of wind speed
constexpr float kGammaScale = 1.5f;          // noiseGamma to exponent
constexpr float kSmokeWarp = -2.0f;          // warp strength, in cells, per pattern
constexpr float kIncendiaryWarp = -10.0f;
constexpr float kSlopeDepthSquared = 4.0f;  // (-2)^2: the slope normal's fixed z part

// Keep the exact form a + t * (b - a): an algebraically equal rewrite such as (1 - t) * a + t * b
// rounds differently and would break bit parity with the vector code.
float Lerp(float t, float a, float b) {
    return a + t * (b - a);
}

// The low four bits of the hash pick one of 16 gradients. u is x for h < 8 and y otherwise; v is y
// for h < 4, x for 12 and 14, and z otherwise; bits 0 and 1 negate u and v. Example: h = 13 gives
// u = y and v = z, with bit 0 set and bit 1 clear, so the result is -y + z.
float Grad(std::int32_t hash, float x, float y, float z) {
    const std::int32_t h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

}  // namespace

namespace noise_detail {

// Gives 6t^5 - 15t^4 + 10t^3 in Horner form, mapping 0 to 0, 1 to 1 and 0.5 to 0.5 (0.125 * (0.5 *
// -12 + 10)). Its first and second derivatives vanish at both ends.
float Fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

// Exact for every finite float: beyond 2^23 x is a whole number already, and the wrapped
// difference there is a whole number in [0, 256), which float subtraction yields exactly;
// no integer conversion ever sees a value out of its range.
float FloorAndCell(float x, std::int32_t& cell) {
    // Below 2^23 the cast truncates toward zero, which lands above x for negative fractions, so
    // the code steps down once. Example: x = -1.5 truncates to -1; since -1 > -1.5 the result
    // becomes -2, and the cell is -2 & 255 = 254.
    if (std::fabs(x) < 8388608.0f) {
        std::int32_t i = static_cast<std::int32_t>(x);
        float floored = static_cast<float>(i);
        if (floored > x) {
            --i;
            floored -= 1.0f;
        }
        cell = i & 255;
        return floored;
    }
    // Large values come back unchanged, so their fractional part in ImprovedNoise3 is 0; only the
    // cell index is reduced modulo 256.
    const float wrapped = x - 256.0f * DetFloor(x * (1.0f / 256.0f));
    cell = static_cast<std::int32_t>(wrapped) & 255;
    return x;
}

}  // namespace noise_detail

namespace {

using noise_detail::Fade;
using noise_detail::FloorAndCell;

// NaN goes to 0: a pixel whose weight is undefined gets no haze rather than a wild value.
float ClampUnit(float n) {
    // Comparisons with NaN are false, so NaN falls through to the final test, where n == n fails;
    // infinities clamp to plus or minus 1.
    if (n > 1.0f) return 1.0f;
    if (n < -1.0f) return -1.0f;
    return n == n ? n : 0.0f;
}

// Only these two patterns run the slope and warp passes; every other pattern returns the pass-1
// field as it is.
bool WarpsField(std::uint8_t noisePattern) {
    return noisePattern == kPatternSmoke || noisePattern == kPatternIncendiary;
}

// The weights of pass 1 that follow the noise: the input's alpha and the mask's weight.
template <class Depth>
float WeighNoise(const NoisePassInputs<Depth>& in, float n, std::int32_t j, std::int32_t i) {
    // Channel 0 is alpha in this pixel layout. Both weights multiply the noise before one final
    // clamp, so a weight of zero forces the pixel to 0.
    if (in.settings.overrideAlpha)
        n *= static_cast<float>(in.input.PixelClamped(j, i)[0]) * Depth::kReciprocal;
    if (in.weighByMask)
        n *= MaskWeight<Depth>(in.mask.PixelOrTransparent(j, i), in.settings.maskMode) *
             Depth::kReciprocal;
    return ClampUnit(n);
}

// The row coordinate depends only on i, so it is computed once per row. The routine writes every
// column of the rows in [begin, end) and nothing else, which lets bands run side by side.
template <class Depth>
void ScalarNoiseRows(const NoisePassInputs<Depth>& in, std::int32_t begin, std::int32_t end,
                     const Plane<float>& field) {
    for (std::int32_t i = begin; i < end; ++i) {
        const float y = noise_detail::RowCoordinate(in.values, i);
        float* out = field.Row(i);
        for (std::int32_t j = 0; j < field.width; ++j)
            out[j] = noise_detail::PixelNoise(in, y, j, i);
    }
}

template <class Depth>
NoiseRows<Depth> NoiseRowsFor(SimdLevel level) {
    // A null result means no vector kernels exist for this level, and the scalar loops serve
    // instead.
    if (const NoiseKernels* kernels = NoiseKernelsFor(level)) return kernels->Rows<Depth>();
    return &ScalarNoiseRows<Depth>;
}

// Pass 1: noise, gamma, alpha and mask weights.
template <class Depth>
void NoisePass(const NoiseFrameValues& values, const RenderSettings& settings,
               const ImageView& inputView, bool weighByMask, const ImageView& maskView,
               const Plane<float>& field, SimdLevel level) {
    // The inputs are built once and shared read-only by every band; each band writes only its own
    // rows of the field.
    const NoisePassInputs<Depth> in{values, settings, PixelSource<Depth>(inputView),
                                    PixelSource<Depth>(maskView), weighByMask};
    // The requested level is first reduced to one this build can run, then mapped to a row
    // routine.
    const NoiseRows<Depth> rows = NoiseRowsFor<Depth>(UsableSimdLevel(level));
    RunPass(
        [&](ThreadWorkData& band) {
            rows(in, band.begin, band.end, field);
            return true;
        },
        field.height);
}

// Pass 2: the unit normal of the field's surface, its x and y parts per pixel.
// `slope` holds two floats per pixel: the normal's x and y parts.
void SlopePass(const Plane<const float>& field, const Plane<float>& slope) {
    // Takes central differences, treating pixels outside the field as 0, and normalises (sx, sy,
    // 2); only the x and y parts are stored. Example: sx = 2 and sy = 0 give 1 / sqrt(8) ≈ 0.354,
    // so x ≈ 0.707. The added 4 keeps the square root at least 2, so finite differences never
    // divide by zero.
    const std::int32_t width = field.width;
    const std::int32_t height = field.height;
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                const float* row = field.Row(i);
                // Neighbours outside the field count as 0.
                const float* above = i > 0 ? field.Row(i - 1) : nullptr;
                const float* below = i + 1 < height ? field.Row(i + 1) : nullptr;
                float* out = slope.Row(i);
                for (std::int32_t j = 0; j < width; ++j) {
                    const float r = j + 1 < width ? row[j + 1] : 0.0f;
                    const float l = j > 0 ? row[j - 1] : 0.0f;
                    const float up = above != nullptr ? above[j] : 0.0f;
                    const float dn = below != nullptr ? below[j] : 0.0f;
                    const float sx = r - l;
                    const float sy = dn - up;
                    // An exact 1/sqrt, not an rsqrt instruction: rsqrtss gives different
                    // bits on different CPU vendors.
                    const float inverseLength =
                        1.0f / std::sqrt(sx * sx + sy * sy + kSlopeDepthSquared);
                    // The x and y parts are interleaved per pixel, which is why BuildNoiseField
                    // gives the slope plane a row stride of width * 2.
                    out[2 * j] = sx * inverseLength;
                    out[2 * j + 1] = sy * inverseLength;
                }
            }
            return true;
        },
        height);
}

// Pass 3: each pixel takes the field bilinearly from a point moved along the slope.
void WarpPass(const Plane<const float>& field, const Plane<const float>& slope,
              const Plane<float>& warped, float strength) {
    // Each pixel samples the field at (j + strength * nx, i + strength * ny). A negative strength
    // moves the sample point against the normal. Example: cellSize 10 with smoke gives a strength
    // of -20, so nx = 0.5 samples 10 columns to the left. The pass may read any row of both
    // planes, so they must be complete before it starts.
    const std::int32_t width = field.width;
    const std::int32_t height = field.height;
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                const float* normal = slope.Row(i);
                float* out = warped.Row(i);
                for (std::int32_t j = 0; j < width; ++j) {
                    const float sx = static_cast<float>(j) + strength * normal[2 * j];
                    const float sy = static_cast<float>(i) + strength * normal[2 * j + 1];
                    const BilinearTaps t = MakeBilinearTaps(sx, sy, width, height);
                    const float* r0 = field.Row(t.r0);
                    const float* r1 = field.Row(t.r1);
                    // Interpolates along x within rows r0 and r1, then blends them along y. This
                    // exact expression order is what a vector version has to match.
                    const float top = (1.0f - t.ax) * r0[t.c0] + t.ax * r0[t.c1];
                    const float bottom = (1.0f - t.ax) * r1[t.c0] + t.ax * r1[t.c1];
                    out[j] = top * (1.0f - t.ay) + bottom * t.ay;
                }
            }
            return true;
        },
        height);
}

}  // namespace

namespace noise_detail {

// Bit 0 of a hash's index means x + 1, bit 1 means y + 1 and bit 2 means z + 1, matching the
// corner offsets that ImprovedNoise3 passes to Grad. X, Y and Z must lie in [0, 255] so that no
// index goes past 511.
void CornerHashes(std::int32_t X, std::int32_t Y, std::int32_t Z, std::int32_t hash[8]) {
    const std::int32_t* p = kPermutation.p;
    const std::int32_t A = p[X] + Y;
    const std::int32_t AA = p[A] + Z;
    const std::int32_t AB = p[A + 1] + Z;
    const std::int32_t B = p[X + 1] + Y;
    const std::int32_t BA = p[B] + Z;
    const std::int32_t BB = p[B + 1] + Z;
    hash[0] = p[AA];
    hash[1] = p[BA];
    hash[2] = p[AB];
    hash[3] = p[BB];
    hash[4] = p[AA + 1];
    hash[5] = p[BA + 1];
    hash[6] = p[AB + 1];
    hash[7] = p[BB + 1];
}

// Unlike the column coordinate, this one gets no aspect factor, so aspect stretches only x.
float RowCoordinate(const NoiseFrameValues& values, std::int32_t i) {
    return (static_cast<float>(i) - values.offsetY) / values.cellSize + values.windY;
}

// Maps the clamped noise from [-1, 1] to [0, 1], raises it to gammaExponent and maps it back.
// Example: n = 0 with exponent 1.5 gives 2 * 0.5^1.5 - 1 ≈ -0.293. Clamping first keeps the base
// of DetPow within [0, 1].
template <class Depth>
float PixelNoise(const NoisePassInputs<Depth>& in, float y, std::int32_t j, std::int32_t i) {
    const NoiseFrameValues& values = in.values;
    const float x =
        (static_cast<float>(j) - values.offsetX) * values.aspectFactor / values.cellSize +
        values.windX;
    float n = ClampUnit(FractalNoise(x, y, values.timeCoordinate, values.octaves));
    n = 2.0f * DetPow((n + 1.0f) * 0.5f, values.gammaExponent) - 1.0f;
    return WeighNoise(in, n, j, i);
}

// The explicit instantiations let other translation units call PixelNoise for the three depths
// without seeing its template definition.
template float PixelNoise<Depth8>(const NoisePassInputs<Depth8>&, float, std::int32_t,
                                  std::int32_t);
template float PixelNoise<Depth16>(const NoisePassInputs<Depth16>&, float, std::int32_t,
                                   std::int32_t);
template float PixelNoise<DepthFloat>(const NoisePassInputs<DepthFloat>&, float, std::int32_t,
                                      std::int32_t);

}  // namespace noise_detail

// cellSize is noiseScale divided by the downsample divisor; scale 20 with divisor 2 gives 10.
// Aspect 1 gives a factor of 10, aspect 0 gives 1 and aspect -1 gives 0.1. Gamma 1 gives an
// exponent of 1.5. Wind drift and the time coordinate both grow linearly with time.
NoiseFrameValues DeriveNoiseFrameValues(const RenderSettings& settings, float downsampleXDivisor,
                                        float timeSeconds) {
    NoiseFrameValues v;
    const float ds = 1.0f / downsampleXDivisor;
    v.cellSize = static_cast<float>(settings.noiseScale) * ds;
    const float aspect = settings.noiseAspectRatio;
    v.aspectFactor = aspect >= 0.0f ? aspect * 9.0f + 1.0f : aspect * 0.9f + 1.0f;
    v.gammaExponent = settings.noiseGamma * kGammaScale;
    v.timeCoordinate = settings.noiseSpeed * timeSeconds;
    const float angle = settings.windDirection + kHalfPi;
    const float drift = timeSeconds * settings.windSpeed * kWindUnitsPerSecond;
    v.windX = DetCos(angle) * drift;
    v.windY = DetSin(angle) * drift;
    v.octaves = settings.noiseComplexity;
    v.offsetX = settings.noiseOffsetX;
    v.offsetY = settings.noiseOffsetY;
    return v;
}

float ImprovedNoise3(float x, float y, float z) {
    // Non-finite coordinates give 0. At whole-number coordinates every fraction is 0, so the
    // result is Grad(h[0], 0, 0, 0) = 0.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return 0.0f;
    std::int32_t X, Y, Z;
    const float x0 = FloorAndCell(x, X);
    const float y0 = FloorAndCell(y, Y);
    const float z0 = FloorAndCell(z, Z);
    const float fx = x - x0;
    const float fy = y - y0;
    const float fz = z - z0;
    const float u = Fade(fx);
    const float v = Fade(fy);
    const float w = Fade(fz);

    std::int32_t h[8];
    noise_detail::CornerHashes(X, Y, Z, h);

    // Blends the eight corner gradients trilinearly with the faded weights: first along x, then
    // along y, then along z.
    return Lerp(
        w,
        Lerp(v, Lerp(u, Grad(h[0], fx, fy, fz), Grad(h[1], fx - 1.0f, fy, fz)),
             Lerp(u, Grad(h[2], fx, fy - 1.0f, fz), Grad(h[3], fx - 1.0f, fy - 1.0f, fz))),
        Lerp(v, Lerp(u, Grad(h[4], fx, fy, fz - 1.0f), Grad(h[5], fx - 1.0f, fy, fz - 1.0f)),
             Lerp(u, Grad(h[6], fx, fy - 1.0f, fz - 1.0f),
                  Grad(h[7], fx - 1.0f, fy - 1.0f, fz - 1.0f))));
}

// A count of zero or less returns 0. Each octave doubles all three coordinates, time included, and
// halves the weight; three octaves are weighted 1, 0.5 and 0.25.
float FractalNoise(float x, float y, float z, std::int32_t octaves) {
    float sum = 0.0f;
    float amplitude = 1.0f;
    for (std::int32_t octave = 0; octave < octaves; ++octave) {
        sum += ImprovedNoise3(x, y, z) * amplitude;
        x *= 2.0f;
        y *= 2.0f;
        z *= 2.0f;
        amplitude *= 0.5f;
    }
    return sum;
}

template <class Depth>
float MaskWeight(const typename Depth::Channel* pixel, std::uint8_t maskMode) {
    const float full = Depth::kFullScale;
    const float alpha = static_cast<float>(pixel[0]);
    auto luminance = [&] {
        // Red (channel 1), green (channel 2) and blue (channel 3) are weighted in a fixed
        // summation order, and the total is capped at full scale. Float channels are only capped
        // above.
        float l = 0.7152f * static_cast<float>(pixel[2]) + 0.2126f * static_cast<float>(pixel[1]);
        l = l + 0.0722f * static_cast<float>(pixel[3]);
        if (l > full) l = full;
        // Integer channels are never negative, so l lies in [0, full] here.
        if (Depth::kIntegerChannels) l = static_cast<float>(static_cast<std::int32_t>(l));
        return l;
    };
    switch (maskMode) {
        case kMaskAlpha:
            return alpha;
        case kMaskLuminance:
            return luminance();
        case kMaskAlphaInverted:
            return full - alpha;
        case kMaskLuminanceInverted:
            return full - luminance();
        // An unknown mode gives full weight, so the pixel is not masked.
        default:
            return full;
    }
}

template <class Depth>
FrameBuffer<float> BuildNoiseField(const NoiseFrameValues& values, const RenderSettings& settings,
                                   const ImageView& input, const ImageView& receivedMask,
                                   const ImageView& mask, std::int32_t width, std::int32_t height,
                                   SimdLevel level) {
    // An empty count returns the empty buffer, and no pass runs.
    FrameBuffer<float> field(CheckedCount<float>(width, height));
    if (field.size() == 0) return field;
    // Whether to weight by the mask depends on receivedMask having pixels, but the weights are
    // read from mask.
    NoisePass<Depth>(values, settings, input, receivedMask.HasPixels(), mask,
                     DensePlane(field.data(), width, height), level);
    if (!WarpsField(settings.noisePattern)) return field;

    // The warp reads the pass-1 field at arbitrary points, so its output needs a separate buffer.
    FrameBuffer<float> warped(field.size());
    {
        // The slope buffer holds two floats per pixel and is freed when this block ends, before
        // the return.
        FrameBuffer<float> slope(CheckedCount<float>(width, height, 2));
        const Plane<const float> fieldPlane = DensePlane<const float>(field.data(), width, height);
        const Plane<float> slopePlane{slope.data(), width, height, std::int64_t{width} * 2};
        SlopePass(fieldPlane, slopePlane);
        // The warp distance scales with the cell size: incendiary moves five times as far as
        // smoke.
        const float strength =
            values.cellSize *
            (settings.noisePattern == kPatternIncendiary ? kIncendiaryWarp : kSmokeWarp);
        WarpPass(fieldPlane,
                 Plane<const float>{slope.data(), width, height, std::int64_t{width} * 2},
                 DensePlane(warped.data(), width, height), strength);
    }
    return warped;  // the pass-1 field goes with `field`
}

// These instantiations make MaskWeight available to other translation units for the three depths.
template float MaskWeight<Depth8>(const Depth8::Channel*, std::uint8_t);
template float MaskWeight<Depth16>(const Depth16::Channel*, std::uint8_t);
template float MaskWeight<DepthFloat>(const DepthFloat::Channel*, std::uint8_t);

// BuildNoiseField is instantiated for the same three depths.
template FrameBuffer<float> BuildNoiseField<Depth8>(const NoiseFrameValues&, const RenderSettings&,
                                                    const ImageView&, const ImageView&,
                                                    const ImageView&, std::int32_t, std::int32_t,
                                                    SimdLevel);
template FrameBuffer<float> BuildNoiseField<Depth16>(const NoiseFrameValues&, const RenderSettings&,
                                                     const ImageView&, const ImageView&,
                                                     const ImageView&, std::int32_t, std::int32_t,
                                                     SimdLevel);
template FrameBuffer<float> BuildNoiseField<DepthFloat>(const NoiseFrameValues&,
                                                        const RenderSettings&, const ImageView&,
                                                        const ImageView&, const ImageView&,
                                                        std::int32_t, std::int32_t, SimdLevel);

}  // namespace quivera
