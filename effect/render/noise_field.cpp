#include "noise_field.h"

#include <cmath>

#include "bilinear_taps.h"
#include "det_math.h"
#include "det_math_sse2.h"
#include "pixel_traits.h"
#include "render_pass.h"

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

float Fade(float t) {
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float Lerp(float t, float a, float b) {
    return a + t * (b - a);
}

float Grad(std::int32_t hash, float x, float y, float z) {
    const std::int32_t h = hash & 15;
    const float u = h < 8 ? x : y;
    const float v = h < 4 ? y : (h == 12 || h == 14 ? x : z);
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
}

// floor(x) of a finite x, and its lattice cell modulo 256. Exact for every finite
// float: beyond 2^23 x is a whole number already, and the wrapped difference there is a
// whole number in [0, 256), which float subtraction yields exactly; no integer
// conversion ever sees a value out of its range.
float FloorAndCell(float x, std::int32_t& cell) {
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
    const float wrapped = x - 256.0f * DetFloor(x * (1.0f / 256.0f));
    cell = static_cast<std::int32_t>(wrapped) & 255;
    return x;
}

// NaN goes to 0: a pixel whose weight is undefined gets no haze rather than a wild value.
float ClampUnit(float n) {
    if (n > 1.0f) return 1.0f;
    if (n < -1.0f) return -1.0f;
    return n == n ? n : 0.0f;
}

bool WarpsField(std::uint8_t noisePattern) {
    return noisePattern == kPatternSmoke || noisePattern == kPatternIncendiary;
}

// What pass 1 needs besides the point: the sources of the weights and the frame's values.
template <class Depth>
struct NoisePassInputs {
    const NoiseFrameValues& values;
    const RenderSettings& settings;
    PixelSource<Depth> input;
    PixelSource<Depth> mask;
    bool weighByMask;
};

// The weights of pass 1 that follow the noise: the input's alpha and the mask's weight.
template <class Depth>
float WeighNoise(const NoisePassInputs<Depth>& in, float n, std::int32_t j, std::int32_t i) {
    if (in.settings.overrideAlpha)
        n *= static_cast<float>(in.input.PixelClamped(j, i)[0]) * Depth::kReciprocal;
    if (in.weighByMask)
        n *= MaskWeight<Depth>(in.mask.PixelOrTransparent(j, i), in.settings.maskMode) *
             Depth::kReciprocal;
    return ClampUnit(n);
}

// Pass 1 for one pixel at noise-space row `y`.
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

template <class Depth>
void NoiseRowScalar(const NoisePassInputs<Depth>& in, float y, std::int32_t i, float* out,
                    std::int32_t width) {
    for (std::int32_t j = 0; j < width; ++j) out[j] = PixelNoise(in, y, j, i);
}

#if defined(__SSE2__)
template <class Depth>
void NoiseRowSse2(const NoisePassInputs<Depth>& in, float y, std::int32_t i, float* out,
                  std::int32_t width);
#endif

// Pass 1: noise, gamma, alpha and mask weights.
template <class Depth>
void NoisePass(const NoiseFrameValues& values, const RenderSettings& settings,
               const ImageView& inputView, bool weighByMask, const ImageView& maskView,
               float* field, std::int32_t width, std::int32_t height,
               [[maybe_unused]] SimdLevel level) {
    const NoisePassInputs<Depth> in{values, settings, PixelSource<Depth>(inputView),
                                    PixelSource<Depth>(maskView), weighByMask};
    auto row = &NoiseRowScalar<Depth>;
#if defined(__SSE2__)
    if (level != SimdLevel::kScalar) row = &NoiseRowSse2<Depth>;
#endif
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                const float y =
                    (static_cast<float>(i) - values.offsetY) / values.cellSize + values.windY;
                row(in, y, i, field + static_cast<std::int64_t>(i) * width, width);
            }
            return true;
        },
        height);
}

// Pass 2: the unit normal of the field's surface, its x and y parts per pixel.
void SlopePass(const float* field, float* slope, std::int32_t width, std::int32_t height) {
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                const std::int64_t row = static_cast<std::int64_t>(i) * width;
                for (std::int32_t j = 0; j < width; ++j) {
                    const std::int64_t at = row + j;
                    // Neighbours outside the field count as 0.
                    const float r = j + 1 < width ? field[at + 1] : 0.0f;
                    const float l = j > 0 ? field[at - 1] : 0.0f;
                    const float up = i > 0 ? field[at - width] : 0.0f;
                    const float dn = i + 1 < height ? field[at + width] : 0.0f;
                    const float sx = r - l;
                    const float sy = dn - up;
                    // An exact 1/sqrt, not an rsqrt instruction: rsqrtss gives different
                    // bits on different CPU vendors.
                    const float inverseLength =
                        1.0f / std::sqrt(sx * sx + sy * sy + kSlopeDepthSquared);
                    slope[2 * at] = sx * inverseLength;
                    slope[2 * at + 1] = sy * inverseLength;
                }
            }
            return true;
        },
        height);
}

// Pass 3: each pixel takes the field bilinearly from a point moved along the slope.
void WarpPass(const float* field, const float* slope, float* warped, float strength,
              std::int32_t width, std::int32_t height) {
    RunPass(
        [&](ThreadWorkData& band) {
            for (std::int32_t i = band.begin; i < band.end; ++i) {
                const std::int64_t row = static_cast<std::int64_t>(i) * width;
                for (std::int32_t j = 0; j < width; ++j) {
                    const std::int64_t at = row + j;
                    const float sx = static_cast<float>(j) + strength * slope[2 * at];
                    const float sy = static_cast<float>(i) + strength * slope[2 * at + 1];
                    const BilinearTaps t = MakeBilinearTaps(sx, sy, width, height);
                    const float* r0 = field + static_cast<std::int64_t>(t.r0) * width;
                    const float* r1 = field + static_cast<std::int64_t>(t.r1) * width;
                    const float top = (1.0f - t.ax) * r0[t.c0] + t.ax * r0[t.c1];
                    const float bottom = (1.0f - t.ax) * r1[t.c0] + t.ax * r1[t.c1];
                    warped[at] = top * (1.0f - t.ay) + bottom * t.ay;
                }
            }
            return true;
        },
        height);
}

// The permutation's hashes of a cell's eight corners, in the order of ImprovedNoise3's
// terms: (0,0,0), (1,0,0), (0,1,0), (1,1,0), then the same four one step along z.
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

}  // namespace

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
    CornerHashes(X, Y, Z, h);

    return Lerp(
        w,
        Lerp(v, Lerp(u, Grad(h[0], fx, fy, fz), Grad(h[1], fx - 1.0f, fy, fz)),
             Lerp(u, Grad(h[2], fx, fy - 1.0f, fz), Grad(h[3], fx - 1.0f, fy - 1.0f, fz))),
        Lerp(v, Lerp(u, Grad(h[4], fx, fy, fz - 1.0f), Grad(h[5], fx - 1.0f, fy, fz - 1.0f)),
             Lerp(u, Grad(h[6], fx, fy - 1.0f, fz - 1.0f),
                  Grad(h[7], fx - 1.0f, fy - 1.0f, fz - 1.0f))));
}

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

#if defined(__SSE2__)
namespace {

using det_math_sse2::Abs;
using det_math_sse2::Select;

// Octaves beyond this many are computed without the shortcuts below.
constexpr std::int32_t kCachedOctaves = 16;

// One coordinate's share of ImprovedNoise3 for four lanes.
struct NoiseAxis {
    __m128 offset;       // from the cell's lower corner, and from its upper corner:
    __m128 offsetLess1;  // the f and f - 1 of the gradient terms
    __m128 fade;
    __m128i cell;  // 0..255 in every lane, finite or not
    __m128 finite;
};

__m128 Fade4(__m128 t) {
    const __m128 cube = _mm_mul_ps(_mm_mul_ps(t, t), t);
    const __m128 inner =
        _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f))),
                   _mm_set1_ps(10.0f));
    return _mm_mul_ps(cube, inner);
}

__m128 Lerp4(__m128 t, __m128 a, __m128 b) {
    return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
}

// FloorAndCell of four finite lanes.
__m128 FloorAndCell4(__m128 x, __m128i& cell) {
    const __m128i lowByte = _mm_set1_epi32(255);
    __m128i i = _mm_cvttps_epi32(x);
    const __m128 floored = _mm_cvtepi32_ps(i);
    const __m128 above = _mm_cmpgt_ps(floored, x);
    i = _mm_add_epi32(i, _mm_castps_si128(above));  // the mask is -1 where it applies
    const __m128 small = Select(above, _mm_sub_ps(floored, _mm_set1_ps(1.0f)), floored);
    const __m128 inRange = _mm_cmplt_ps(Abs(x), _mm_set1_ps(8388608.0f));
    if (_mm_movemask_ps(inRange) == 0xF) {
        cell = _mm_and_si128(i, lowByte);
        return small;
    }
    const __m128 wrapped =
        _mm_sub_ps(x, _mm_mul_ps(_mm_set1_ps(256.0f),
                                 det_math_sse2::Floor(_mm_mul_ps(x, _mm_set1_ps(1.0f / 256.0f)))));
    cell = _mm_and_si128(Select(_mm_castps_si128(inRange), i, _mm_cvttps_epi32(wrapped)), lowByte);
    return Select(inRange, small, x);
}

NoiseAxis MakeNoiseAxis(__m128 x) {
    NoiseAxis axis;
    axis.finite = _mm_cmplt_ps(Abs(x), _mm_set1_ps(std::numeric_limits<float>::infinity()));
    axis.offset = _mm_sub_ps(x, FloorAndCell4(x, axis.cell));
    axis.offsetLess1 = _mm_sub_ps(axis.offset, _mm_set1_ps(1.0f));
    axis.fade = Fade4(axis.offset);
    return axis;
}

// The hashes of the eight corners of one cell, reduced to their gradients, in the order
// of ImprovedNoise3's terms.
void HashCorners(std::int32_t X, std::int32_t Y, std::int32_t Z, std::int32_t corner[8]) {
    CornerHashes(X, Y, Z, corner);
    for (int k = 0; k < 8; ++k) corner[k] &= 15;
}

// Grad's choice for one gradient h: which offsets (0 x, 1 y, 2 z) it adds and the sign
// bits it gives them.
struct GradientTerm {
    int first, second;
    __m128 firstSign, secondSign;
};

GradientTerm MakeGradientTerm(std::int32_t h) {
    const __m128 negative = _mm_set1_ps(-0.0f);
    const __m128 positive = _mm_setzero_ps();
    return GradientTerm{h < 8 ? 0 : 1, h < 4 ? 1 : (h == 12 || h == 14 ? 0 : 2),
                        (h & 1) == 0 ? positive : negative, (h & 2) == 0 ? positive : negative};
}

// The gradient terms of the last cell an octave met whose four lanes all lay in it:
// along a row of the field neighbouring pixels mostly share their cell.
struct CellTerms {
    std::int32_t X = -1, Y = -1, Z = -1;
    GradientTerm term[8];
};

// Grad for hashes h that may differ between lanes; the sign flips are exact negations.
__m128 Grad4(__m128i h, __m128 x, __m128 y, __m128 z) {
    const __m128 u = Select(_mm_castsi128_ps(_mm_cmplt_epi32(h, _mm_set1_epi32(8))), x, y);
    const __m128i twelveOrFourteen = _mm_or_si128(_mm_cmpeq_epi32(h, _mm_set1_epi32(12)),
                                                  _mm_cmpeq_epi32(h, _mm_set1_epi32(14)));
    const __m128 v = Select(_mm_castsi128_ps(_mm_cmplt_epi32(h, _mm_set1_epi32(4))), y,
                            Select(_mm_castsi128_ps(twelveOrFourteen), x, z));
    const __m128i sign = _mm_set1_epi32(static_cast<std::int32_t>(0x80000000u));
    const __m128 uSign = _mm_castsi128_ps(_mm_slli_epi32(h, 31));
    const __m128 vSign = _mm_castsi128_ps(_mm_and_si128(_mm_slli_epi32(h, 30), sign));
    return _mm_add_ps(_mm_xor_ps(u, uSign), _mm_xor_ps(v, vSign));
}

bool SameInEveryLane(__m128i v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, 0))) == 0xFFFF;
}

// ImprovedNoise3 of four points given by their axes; `cache` may be null.
__m128 ImprovedNoise4(const NoiseAxis& x, const NoiseAxis& y, const NoiseAxis& z,
                      CellTerms* cache) {
    // The eight corners' offsets, in the order of ImprovedNoise3's terms.
    const __m128 offsets[8][3] = {
        {x.offset, y.offset, z.offset},           {x.offsetLess1, y.offset, z.offset},
        {x.offset, y.offsetLess1, z.offset},      {x.offsetLess1, y.offsetLess1, z.offset},
        {x.offset, y.offset, z.offsetLess1},      {x.offsetLess1, y.offset, z.offsetLess1},
        {x.offset, y.offsetLess1, z.offsetLess1}, {x.offsetLess1, y.offsetLess1, z.offsetLess1},
    };
    __m128 g[8];
    if (SameInEveryLane(x.cell) && SameInEveryLane(y.cell) && SameInEveryLane(z.cell)) {
        CellTerms fresh;
        CellTerms& cell = cache != nullptr ? *cache : fresh;
        const std::int32_t X = _mm_cvtsi128_si32(x.cell);
        const std::int32_t Y = _mm_cvtsi128_si32(y.cell);
        const std::int32_t Z = _mm_cvtsi128_si32(z.cell);
        if (cell.X != X || cell.Y != Y || cell.Z != Z) {
            std::int32_t corner[8];
            HashCorners(X, Y, Z, corner);
            for (int k = 0; k < 8; ++k) cell.term[k] = MakeGradientTerm(corner[k]);
            cell.X = X;
            cell.Y = Y;
            cell.Z = Z;
        }
        for (int k = 0; k < 8; ++k) {
            const GradientTerm& t = cell.term[k];
            g[k] = _mm_add_ps(_mm_xor_ps(offsets[k][t.first], t.firstSign),
                              _mm_xor_ps(offsets[k][t.second], t.secondSign));
        }
    } else {
        alignas(16) std::int32_t X[4], Y[4], Z[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(X), x.cell);
        _mm_store_si128(reinterpret_cast<__m128i*>(Y), y.cell);
        _mm_store_si128(reinterpret_cast<__m128i*>(Z), z.cell);
        std::int32_t corner[4][8];
        for (int lane = 0; lane < 4; ++lane) HashCorners(X[lane], Y[lane], Z[lane], corner[lane]);
        for (int k = 0; k < 8; ++k)
            g[k] = Grad4(_mm_set_epi32(corner[3][k], corner[2][k], corner[1][k], corner[0][k]),
                         offsets[k][0], offsets[k][1], offsets[k][2]);
    }
    const __m128 n =
        Lerp4(z.fade, Lerp4(y.fade, Lerp4(x.fade, g[0], g[1]), Lerp4(x.fade, g[2], g[3])),
              Lerp4(y.fade, Lerp4(x.fade, g[4], g[5]), Lerp4(x.fade, g[6], g[7])));
    // ImprovedNoise3 is 0 where a coordinate is not finite.
    return _mm_and_ps(_mm_and_ps(_mm_and_ps(x.finite, y.finite), z.finite), n);
}

// What FractalNoise4 may reuse: each octave's last cell and, along a row of the field
// where y and z are the same for every pixel, each octave's y and z axes.
struct FractalNoiseCache {
    CellTerms cells[kCachedOctaves];
    std::int32_t rowOctaves = 0;  // octaves with their axes below
    NoiseAxis y[kCachedOctaves];
    NoiseAxis z[kCachedOctaves];

    void SetRow(float rowY, float rowZ, std::int32_t octaves) {
        rowOctaves = octaves < kCachedOctaves ? octaves : kCachedOctaves;
        __m128 yv = _mm_set1_ps(rowY);
        __m128 zv = _mm_set1_ps(rowZ);
        for (std::int32_t octave = 0; octave < rowOctaves; ++octave) {
            y[octave] = MakeNoiseAxis(yv);
            z[octave] = MakeNoiseAxis(zv);
            yv = _mm_mul_ps(yv, _mm_set1_ps(2.0f));
            zv = _mm_mul_ps(zv, _mm_set1_ps(2.0f));
        }
    }
};

// FractalNoise of four points, step for step; with a row set in `cache`, `y` and `z`
// must be that row's.
__m128 FractalNoise4(__m128 x, __m128 y, __m128 z, std::int32_t octaves, FractalNoiseCache& cache) {
    __m128 sum = _mm_setzero_ps();
    __m128 amplitude = _mm_set1_ps(1.0f);
    const __m128 two = _mm_set1_ps(2.0f);
    for (std::int32_t octave = 0; octave < octaves; ++octave) {
        const bool cached = octave < kCachedOctaves;
        const NoiseAxis xAxis = MakeNoiseAxis(x);
        const __m128 n =
            octave < cache.rowOctaves
                ? ImprovedNoise4(xAxis, cache.y[octave], cache.z[octave], &cache.cells[octave])
                : ImprovedNoise4(xAxis, MakeNoiseAxis(y), MakeNoiseAxis(z),
                                 cached ? &cache.cells[octave] : nullptr);
        sum = _mm_add_ps(sum, _mm_mul_ps(n, amplitude));
        x = _mm_mul_ps(x, two);
        y = _mm_mul_ps(y, two);
        z = _mm_mul_ps(z, two);
        amplitude = _mm_mul_ps(amplitude, _mm_set1_ps(0.5f));
    }
    return sum;
}

__m128 ClampUnit4(__m128 n) {
    const __m128 clamped = _mm_min_ps(_mm_max_ps(n, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    return _mm_and_ps(_mm_cmpord_ps(n, n), clamped);
}

template <class Depth>
void NoiseRowSse2(const NoisePassInputs<Depth>& in, float y, std::int32_t i, float* out,
                  std::int32_t width) {
    const NoiseFrameValues& values = in.values;
    FractalNoiseCache cache;
    cache.SetRow(y, values.timeCoordinate, values.octaves);
    const __m128 yv = _mm_set1_ps(y);
    const __m128 zv = _mm_set1_ps(values.timeCoordinate);
    const __m128 one = _mm_set1_ps(1.0f);
    std::int32_t j = 0;
    for (; j + 4 <= width; j += 4) {
        const __m128 column =
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(j), _mm_set_epi32(3, 2, 1, 0)));
        const __m128 x =
            _mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(column, _mm_set1_ps(values.offsetX)),
                                             _mm_set1_ps(values.aspectFactor)),
                                  _mm_set1_ps(values.cellSize)),
                       _mm_set1_ps(values.windX));
        __m128 n = ClampUnit4(FractalNoise4(x, yv, zv, values.octaves, cache));
        n = det_math_sse2::Pow(_mm_mul_ps(_mm_add_ps(n, one), _mm_set1_ps(0.5f)),
                               _mm_set1_ps(values.gammaExponent));
        n = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), n), one);
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, n);
        for (int lane = 0; lane < 4; ++lane)
            out[j + lane] = WeighNoise(in, lanes[lane], j + lane, i);
    }
    for (; j < width; ++j) out[j] = PixelNoise(in, y, j, i);
}

}  // namespace

void FractalNoise4(const float* x, const float* y, const float* z, std::int32_t octaves,
                   float* out) {
    FractalNoiseCache cache;
    _mm_storeu_ps(out,
                  FractalNoise4(_mm_loadu_ps(x), _mm_loadu_ps(y), _mm_loadu_ps(z), octaves, cache));
}
#endif  // __SSE2__

template <class Depth>
float MaskWeight(const typename Depth::Channel* pixel, std::uint8_t maskMode) {
    const float full = Depth::kFullScale;
    const float alpha = static_cast<float>(pixel[0]);
    auto luminance = [&] {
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
        default:
            return full;
    }
}

template <class Depth>
FrameBuffer<float> BuildNoiseField(const NoiseFrameValues& values, const RenderSettings& settings,
                                   const ImageView& input, const ImageView& receivedMask,
                                   const ImageView& mask, std::int32_t width, std::int32_t height,
                                   SimdLevel level) {
    FrameBuffer<float> field(CheckedCount<float>(width, height));
    if (field.size() == 0) return field;
    NoisePass<Depth>(values, settings, input, receivedMask.HasPixels(), mask, field.data(), width,
                     height, level);
    if (!WarpsField(settings.noisePattern)) return field;

    FrameBuffer<float> warped(field.size());
    {
        FrameBuffer<float> slope(CheckedCount<float>(width, height, 2));
        SlopePass(field.data(), slope.data(), width, height);
        const float strength =
            values.cellSize *
            (settings.noisePattern == kPatternIncendiary ? kIncendiaryWarp : kSmokeWarp);
        WarpPass(field.data(), slope.data(), warped.data(), strength, width, height);
    }
    return warped;  // the pass-1 field goes with `field`
}

template float MaskWeight<Depth8>(const Depth8::Channel*, std::uint8_t);
template float MaskWeight<Depth16>(const Depth16::Channel*, std::uint8_t);
template float MaskWeight<DepthFloat>(const DepthFloat::Channel*, std::uint8_t);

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
