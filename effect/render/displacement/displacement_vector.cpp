// The displacement pass's vector row, written once and compiled once per level of
// simd_levels.h: the taps of four pixels at once, then each pixel's four channels in one
// vector, lane for lane the reference's arithmetic (displacement_kernels.h); where the
// level gathers words from memory, 8-bit pixels a whole vector of them at a time.
#include "effect/render/displacement/displacement_kernels.h"

// Everything after simd_kernel_begin.h is compiled for the level; the order matters.
// clang-format off
#define QUIVERA_SIMD_PASS displacement
#include "effect/render/simd/simd_kernel_begin.h"
#include "effect/render/simd/det_math_vector.h"
// clang-format on

namespace quivera::QUIVERA_SIMD_KERNELS {

namespace {

using det_math_sse2::Select;
using namespace displacement_detail;

// One axis of MakeBilinearTaps for four positions: the clamped taps and the weight.
__m128 Axis4(__m128 x, std::int32_t size, __m128i& i0, __m128i& i1) {
    using bilinear_taps_detail::kPositionLimit;
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kPositionLimit)), _mm_set1_ps(kPositionLimit));
    const __m128 floored = det_math_sse2::Floor(x);
    const __m128i first = _mm_cvttps_epi32(_mm_add_ps(floored, _mm_set1_ps(0.5f)));
    const __m128i last = _mm_set1_epi32(size - 1);
    auto clamp = [&](__m128i index) {
        index = _mm_andnot_si128(_mm_cmplt_epi32(index, _mm_setzero_si128()), index);
        return Select(_mm_cmpgt_epi32(index, last), last, index);
    };
    i0 = clamp(first);
    i1 = clamp(_mm_add_epi32(first, _mm_set1_epi32(1)));
    return _mm_sub_ps(x, floored);
}

// The four channels of a pixel as floats, and back (integer channels from whole numbers
// in the channel's range).
__m128 LoadPixel(const std::uint8_t* p) {
    std::int32_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    const __m128i wide =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_cvtepi32_ps(wide);
}

__m128 LoadPixel(const std::uint16_t* p) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero));
}

__m128 LoadPixel(const float* p) {
    return _mm_loadu_ps(p);
}

void StorePixel(__m128i channels, std::uint8_t* p) {
    const __m128i words = _mm_packs_epi32(channels, channels);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(p, &bytes, sizeof bytes);
}

void StorePixel(__m128i channels, std::uint16_t* p) {
    // packs saturates signed: shift 0..65535 into the signed range and back.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i words = _mm_packs_epi32(_mm_sub_epi32(channels, bias), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                     _mm_xor_si128(words, _mm_set1_epi16(static_cast<short>(0x8000))));
}

// Depth::Truncate of four float channels, as whole numbers in 32-bit lanes.
template <class Depth>
__m128i TruncateChannels(__m128 value) {
    const __m128 clamped =
        _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(Depth::kTruncateMax));
    return _mm_cvttps_epi32(clamped);
}

// displacement_detail::Blend of four channels: a (1 - t) + b t, with `rest` = 1 - t.
__m128 Blend4(__m128 a, __m128 b, __m128 t, __m128 rest) {
    return _mm_add_ps(_mm_mul_ps(a, rest), _mm_mul_ps(b, t));
}

// SamplePixel from taps already made, all four channels at once.
template <class Depth>
void SampleTaps(const PixelSource<Depth>& source, std::int32_t c0, std::int32_t c1, std::int32_t r0,
                std::int32_t r1, float ax, float ay, typename Depth::Channel* out) {
    const __m128 wx = _mm_set1_ps(ax);
    const __m128 restX = _mm_set1_ps(1.0f - ax);
    const __m128 wy = _mm_set1_ps(ay);
    const __m128 restY = _mm_set1_ps(1.0f - ay);
    const __m128 top =
        Blend4(LoadPixel(source.Pixel(c0, r0)), LoadPixel(source.Pixel(c1, r0)), wx, restX);
    const __m128 bottom =
        Blend4(LoadPixel(source.Pixel(c0, r1)), LoadPixel(source.Pixel(c1, r1)), wx, restX);
    if constexpr (Depth::kIntegerChannels) {
        const __m128 blended = Blend4(_mm_cvtepi32_ps(TruncateChannels<Depth>(top)),
                                      _mm_cvtepi32_ps(TruncateChannels<Depth>(bottom)), wy, restY);
        StorePixel(TruncateChannels<Depth>(blended), out);
    } else {
        _mm_storeu_ps(out, Blend4(top, bottom, wy, restY));
    }
}

// Samples four pixels at a time, each pixel's four channels in one vector.
struct PixelSampler {
    static constexpr int kPixels = 4;

    // Pixels j .. j + 3 of row i, displaced by ds (clamped) times the scale.
    template <class Depth>
    static void Sample(const PixelSource<Depth>& source, const float* ds, std::int32_t j,
                       std::int32_t i, float displacementScale, typename Depth::Channel* out) {
        const __m128 move = _mm_mul_ps(_mm_load_ps(ds), _mm_set1_ps(displacementScale));
        const __m128 column =
            _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(j), _mm_set_epi32(3, 2, 1, 0)));
        const __m128 row = _mm_set1_ps(static_cast<float>(i));
        __m128i c0, c1, r0, r1;
        const __m128 ax = Axis4(_mm_add_ps(column, move), source.width(), c0, c1);
        const __m128 ay = Axis4(_mm_add_ps(row, move), source.height(), r0, r1);
        alignas(16) std::int32_t taps[4][4];
        alignas(16) float weights[2][4];
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[0]), c0);
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[1]), c1);
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[2]), r0);
        _mm_store_si128(reinterpret_cast<__m128i*>(taps[3]), r1);
        _mm_store_ps(weights[0], ax);
        _mm_store_ps(weights[1], ay);
        for (int lane = 0; lane < 4; ++lane)
            SampleTaps<Depth>(source, taps[0][lane], taps[1][lane], taps[2][lane], taps[3][lane],
                              weights[0][lane], weights[1][lane], out + lane * kChannelsPerPixel);
    }
};

// Samples V::kFloats 8-bit pixels at once, a vector per channel: the taps made for all
// of them (Axis4's operations, lane by lane), each tap one 32-bit word gathered from the
// image, each lane then carrying out SampleTaps' operations for its pixel. Only for
// images whose every byte offset fits 32 bits (see Gathers).
template <class V>
struct GatherSampler8 {
    static constexpr int kPixels = V::kFloats;
    using F = typename V::F;
    using I = typename V::I;

    static bool Gathers(const PixelSource<Depth8>& source) {
        const std::int64_t last = std::int64_t{source.height() - 1} * source.rowBytes() +
                                  std::int64_t{source.width()} * kChannelsPerPixel;
        return source.rowBytes() > 0 && last <= std::int64_t{0x7FFFFFFF};
    }

    // Axis4 of every lane.
    static F Axis(F x, std::int32_t size, I& i0, I& i1) {
        using bilinear_taps_detail::kPositionLimit;
        x = V::Min(V::Max(x, V::Set1(-kPositionLimit)), V::Set1(kPositionLimit));
        const F floored = VectorFloor<V>(x);
        const I first = V::Truncate(V::Add(floored, V::Set1(0.5f)));
        const I last = V::Set1I(size - 1);
        i0 = V::MinI(V::MaxI(first, V::Set1I(0)), last);
        i1 = V::MinI(V::MaxI(V::AddI(first, V::Set1I(1)), V::Set1I(0)), last);
        return V::Sub(x, floored);
    }

    static F Channel(I words, int k) {
        return V::ToFloat(V::AndI(V::ShiftRight(words, 8 * k), V::Set1I(0xFF)));
    }
    // displacement_detail::Blend of every lane, with `rest` = 1 - t.
    static F Blend(F a, F b, F t, F rest) { return V::Add(V::Mul(a, rest), V::Mul(b, t)); }
    static I Truncate(F value) {
        return V::Truncate(V::Min(V::Max(value, V::Zero()), V::Set1(Depth8::kTruncateMax)));
    }

    static void Sample(const PixelSource<Depth8>& source, const float* ds, std::int32_t j,
                       std::int32_t i, float displacementScale, std::uint8_t* out) {
        const F move = V::Mul(V::Load(ds), V::Set1(displacementScale));
        I c0, c1, r0, r1;
        const F wx = Axis(V::Add(V::Iota(j), move), source.width(), c0, c1);
        const F wy = Axis(V::Add(V::Set1(static_cast<float>(i)), move), source.height(), r0, r1);
        const void* base = source.Row(0);
        const I rowBytes = V::Set1I(source.rowBytes());
        r0 = V::MulI(r0, rowBytes);
        r1 = V::MulI(r1, rowBytes);
        c0 = V::ShiftLeft(c0, 2);
        c1 = V::ShiftLeft(c1, 2);
        const I p00 = V::GatherWords(base, V::AddI(r0, c0));
        const I p10 = V::GatherWords(base, V::AddI(r0, c1));
        const I p01 = V::GatherWords(base, V::AddI(r1, c0));
        const I p11 = V::GatherWords(base, V::AddI(r1, c1));
        const F restX = V::Sub(V::Set1(1.0f), wx);
        const F restY = V::Sub(V::Set1(1.0f), wy);
        I pixels = V::Set1I(0);
        for (int k = 0; k < kChannelsPerPixel; ++k) {
            const F top = Blend(Channel(p00, k), Channel(p10, k), wx, restX);
            const F bottom = Blend(Channel(p01, k), Channel(p11, k), wx, restX);
            const F blended =
                Blend(V::ToFloat(Truncate(top)), V::ToFloat(Truncate(bottom)), wy, restY);
            pixels = V::OrI(pixels, V::ShiftLeft(Truncate(blended), 8 * k));
        }
        V::StoreI(out, pixels);
    }
};

// Pixels j .. of row i in the sampler's blocks, while a whole block fits; returns the first
// pixel left.
template <class Depth, class Sampler>
std::int32_t DisplaceBlocks(const PixelSource<Depth>& source, const float* field, std::int32_t i,
                            std::int32_t j, typename Depth::Channel* out, float* heat,
                            std::int32_t width, const DisplacementValues& values) {
    constexpr int kPixels = Sampler::kPixels;
    const __m128 sign = _mm_set1_ps(values.negateNoise ? -0.0f : 0.0f);
    for (; j + kPixels <= width; j += kPixels) {
        alignas(64) float ds[kPixels];
        for (int q = 0; q < kPixels; q += 4) {
            // ClampDisplacement: NaN goes to 0.
            const __m128 v = _mm_xor_ps(_mm_loadu_ps(field + j + q), sign);
            _mm_store_ps(ds + q, _mm_and_ps(_mm_cmpord_ps(v, v),
                                            _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1.0f)),
                                                       _mm_set1_ps(1.0f))));
        }
        typename Depth::Channel* pixels = out + j * kChannelsPerPixel;
        if (values.displace) {
            Sampler::Sample(source, ds, j, i, values.displacementScale, pixels);
        } else {
            for (int lane = 0; lane < kPixels; ++lane) {
                const typename Depth::Channel* in = source.PixelClamped(j + lane, i);
                for (int k = 0; k < kChannelsPerPixel; ++k)
                    pixels[lane * kChannelsPerPixel + k] = in[k];
            }
        }
        if (heat != nullptr) {
            for (int q = 0; q < kPixels; q += 4) {
                // HeatValue: the excess over the bias, 0 where it is not positive (or NaN).
                const __m128 excess = _mm_max_ps(_mm_sub_ps(det_math_sse2::Abs(_mm_load_ps(ds + q)),
                                                            _mm_set1_ps(values.heatBias)),
                                                 _mm_setzero_ps());
                _mm_storeu_ps(heat + j + q,
                              _mm_mul_ps(_mm_div_ps(excess, _mm_set1_ps(1.0f - values.heatBias)),
                                         _mm_set1_ps(values.scaledHeatAmount)));
            }
        }
        for (int lane = 0; lane < kPixels; ++lane)
            FinishPixel<Depth>(ds[lane], values, pixels + lane * kChannelsPerPixel);
    }
    return j;
}

// Per-pixel samplers only: Depth16 and float at every level, and every depth at SSE2.
struct NoGather {};

// The row: 8-bit pixels a vector of them at a time where the level gathers (V), then four
// at a time, then the reference's pixel code for the last few.
template <class Depth, class V = NoGather>
void VectorDisplaceRow(const PixelSource<Depth>& source, const float* field, std::int32_t i,
                       typename Depth::Channel* out, float* heat, std::int32_t width,
                       const DisplacementValues& values) {
    if (source.empty()) {
        DisplaceRowScalar<Depth>(source, field, i, out, heat, width, values);
        return;
    }
    std::int32_t j = 0;
    if constexpr (std::is_same<Depth, Depth8>::value && !std::is_same<V, NoGather>::value) {
        if (GatherSampler8<V>::Gathers(source))
            j = DisplaceBlocks<Depth, GatherSampler8<V>>(source, field, i, j, out, heat, width,
                                                         values);
    }
    j = DisplaceBlocks<Depth, PixelSampler>(source, field, i, j, out, heat, width, values);
    for (; j < width; ++j)
        DisplacePixel<Depth>(source, field[j], j, i, out + j * kChannelsPerPixel,
                             heat != nullptr ? heat + j : nullptr, values);
}

// The row at this level: gathering 8-bit pixels where the level can.
using Level = QUIVERA_SIMD_OPERATIONS;
using Gathering = std::conditional_t<Level::kGathersWords, Level, NoGather>;

template <class Depth>
void Row(const PixelSource<Depth>& source, const float* field, std::int32_t i,
         typename Depth::Channel* out, float* heat, std::int32_t width,
         const DisplacementValues& values) {
    VectorDisplaceRow<Depth, Gathering>(source, field, i, out, heat, width, values);
}

}  // namespace

extern const DisplacementKernels kKernels = {&Row<Depth8>, &Row<Depth16>, &Row<DepthFloat>};

}  // namespace quivera::QUIVERA_SIMD_KERNELS

#include "effect/render/simd/simd_kernel_end.h"
