// The displacement pass's vector row, included by displacement_sse2.cpp,
// displacement_avx2.cpp and displacement_avx512.cpp inside their target region: the
// taps of four pixels at once, then each pixel's four channels in one vector, lane for
// lane the reference's arithmetic (displacement_kernels.h).
#pragma once

namespace {

using det_math_sse2::Select;
using namespace displacement_detail;

// One axis of MakeBilinearTaps for four positions: the clamped taps and the weight.
__m128 Axis4(__m128 x, std::int32_t size, __m128i& i0, __m128i& i1) {
    using bilinear_taps_detail::kPositionLimit;
    // The position is bounded to plus or minus kPositionLimit before it is floored and converted,
    // so the float-to-integer conversion below works on a limited range.
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-kPositionLimit)), _mm_set1_ps(kPositionLimit));
    const __m128 floored = det_math_sse2::Floor(x);
    const __m128i first = _mm_cvttps_epi32(_mm_add_ps(floored, _mm_set1_ps(0.5f)));
    const __m128i last = _mm_set1_epi32(size - 1);
    auto clamp = [&](__m128i index) {
        // The andnot with the below-zero mask sets negative lanes to 0, and Select replaces lanes
        // above size - 1 with size - 1, so every tap lies in [0, size - 1]. Near the last column
        // both taps can become size - 1.
        index = _mm_andnot_si128(_mm_cmplt_epi32(index, _mm_setzero_si128()), index);
        return Select(_mm_cmpgt_epi32(index, last), last, index);
    };
    i0 = clamp(first);
    i1 = clamp(_mm_add_epi32(first, _mm_set1_epi32(1)));
    // The weight is the fraction above the floor. For example, x = 2.7 gives i0 = 2, i1 = 3 and
    // weight 0.7.
    return _mm_sub_ps(x, floored);
}

// The four channels of a pixel as floats, and back (integer channels from whole numbers
// in the channel's range).
__m128 LoadPixel(const std::uint8_t* p) {
    std::int32_t bytes;
    // memcpy reads the four 8-bit channels as one 32-bit word, with no alignment or aliasing
    // requirement on p.
    std::memcpy(&bytes, p, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    // Two unpacks with zero widen each byte to a 32-bit lane, so channel k ends up in lane k.
    const __m128i wide =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_cvtepi32_ps(wide);
}

__m128 LoadPixel(const std::uint16_t* p) {
    // The 8-byte load holds the four 16-bit channels. Zero-extending them keeps values above 32767
    // positive.
    const __m128i zero = _mm_setzero_si128();
    return _mm_cvtepi32_ps(
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero));
}

__m128 LoadPixel(const float* p) {
    return _mm_loadu_ps(p);
}

void StorePixel(__m128i channels, std::uint8_t* p) {
    // The lanes already hold 0..255 from TruncateChannels, so neither saturating pack changes
    // them. Lane 0 ends up in the lowest byte.
    const __m128i words = _mm_packs_epi32(channels, channels);
    const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(p, &bytes, sizeof bytes);
}

void StorePixel(__m128i channels, std::uint16_t* p) {
    // packs saturates signed: shift 0..65535 into the signed range and back.
    const __m128i bias = _mm_set1_epi32(32768);
    // For example, 65535 - 32768 = 32767 fits the signed pack, and the xor with 0x8000 turns it
    // back into 65535. A channel of 0 becomes -32768, which the xor turns into 0.
    const __m128i words = _mm_packs_epi32(_mm_sub_epi32(channels, bias), bias);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                     _mm_xor_si128(words, _mm_set1_epi16(static_cast<short>(0x8000))));
}

// Depth::Truncate of four float channels, as whole numbers in 32-bit lanes.
template <class Depth>
__m128i TruncateChannels(__m128 value) {
    // A NaN lane comes out of max as its second operand, 0. The upper clamp keeps the conversion
    // within the channel's range.
    const __m128 clamped =
        _mm_min_ps(_mm_max_ps(value, _mm_setzero_ps()), _mm_set1_ps(Depth::kTruncateMax));
    return _mm_cvttps_epi32(clamped);
}

__m128 Blend4(__m128 a, __m128 b, __m128 t) {
    // For example, a = 10, b = 20, t = 0.25 gives 12.5.
    return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
}

// SamplePixel from taps already made, all four channels at once.
template <class Depth>
void SampleTaps(const PixelSource<Depth>& source, std::int32_t c0, std::int32_t c1, std::int32_t r0,
                std::int32_t r1, float ax, float ay, typename Depth::Channel* out) {
    const __m128 wx = _mm_set1_ps(ax);
    const __m128 wy = _mm_set1_ps(ay);
    const __m128 top = Blend4(LoadPixel(source.Pixel(c0, r0)), LoadPixel(source.Pixel(c1, r0)), wx);
    const __m128 bottom =
        Blend4(LoadPixel(source.Pixel(c0, r1)), LoadPixel(source.Pixel(c1, r1)), wx);
    if constexpr (Depth::kIntegerChannels) {
        // With integer channels, each row's blend is truncated to a whole value before the
        // vertical blend, and the result is truncated again. For example, an 8-bit top row of 12.5
        // becomes 12.
        const __m128 blended = Blend4(_mm_cvtepi32_ps(TruncateChannels<Depth>(top)),
                                      _mm_cvtepi32_ps(TruncateChannels<Depth>(bottom)), wy);
        StorePixel(TruncateChannels<Depth>(blended), out);
    } else {
        // Float channels blend without truncation. A NaN that passes through is made canonical
        // later by FinishPixel.
        _mm_storeu_ps(out, Blend4(top, bottom, wy));
    }
}

template <class Depth>
void VectorDisplaceRow(const PixelSource<Depth>& source, const float* field, std::int32_t i,
                       typename Depth::Channel* out, float* heat, std::int32_t width,
                       const DisplacementValues& values) {
    // An empty source skips the vector path and sends every pixel to the reference row.
    if (source.empty()) {
        DisplaceRowScalar<Depth>(source, field, i, out, heat, width, values);
        return;
    }
    // Xor with -0.0 flips each lane's sign bit, which negates the noise. With +0.0 the lanes are
    // left unchanged.
    const __m128 sign = _mm_set1_ps(values.negateNoise ? -0.0f : 0.0f);
    const __m128 row = _mm_set1_ps(static_cast<float>(i));
    std::int32_t j = 0;
    // For example, width 10 handles pixels 0..7 in blocks of four, and the tail loop handles
    // pixels 8 and 9.
    for (; j + 4 <= width; j += 4) {
        // ClampDisplacement: NaN goes to 0.
        const __m128 v = _mm_xor_ps(_mm_loadu_ps(field + j), sign);
        // cmpord is all ones only in non-NaN lanes, so the and turns NaN lanes into 0. The other
        // lanes are clamped to [-1, 1].
        const __m128 d = _mm_and_ps(
            _mm_cmpord_ps(v, v), _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f)));
        alignas(16) float ds[4];
        _mm_store_ps(ds, d);
        typename Depth::Channel* pixels = out + j * kChannelsPerPixel;
        if (values.displace) {
            // The column and the row are moved by the same amount, as in DisplacePixel.
            const __m128 move = _mm_mul_ps(d, _mm_set1_ps(values.displacementScale));
            // _mm_set_epi32 lists lanes from high to low, so lane k holds column j + k.
            const __m128 column =
                _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(j), _mm_set_epi32(3, 2, 1, 0)));
            __m128i c0, c1, r0, r1;
            const __m128 ax = Axis4(_mm_add_ps(column, move), source.width(), c0, c1);
            const __m128 ay = Axis4(_mm_add_ps(row, move), source.height(), r0, r1);
            // The taps and weights are spilled to aligned arrays so that each lane's SampleTaps
            // call can read its own values.
            alignas(16) std::int32_t taps[4][4];
            alignas(16) float weights[2][4];
            _mm_store_si128(reinterpret_cast<__m128i*>(taps[0]), c0);
            _mm_store_si128(reinterpret_cast<__m128i*>(taps[1]), c1);
            _mm_store_si128(reinterpret_cast<__m128i*>(taps[2]), r0);
            _mm_store_si128(reinterpret_cast<__m128i*>(taps[3]), r1);
            _mm_store_ps(weights[0], ax);
            _mm_store_ps(weights[1], ay);
            for (int lane = 0; lane < 4; ++lane)
                SampleTaps<Depth>(source, taps[0][lane], taps[1][lane], taps[2][lane],
                                  taps[3][lane], weights[0][lane], weights[1][lane],
                                  pixels + lane * kChannelsPerPixel);
        } else {
            for (int lane = 0; lane < 4; ++lane) {
                const typename Depth::Channel* in = source.PixelClamped(j + lane, i);
                for (int k = 0; k < kChannelsPerPixel; ++k)
                    pixels[lane * kChannelsPerPixel + k] = in[k];
            }
        }
        // For example, d = -0.8 with bias 0.5 and amount 2 gives 0.3 / 0.5 * 2 = 1.2.
        if (heat != nullptr) {
            // HeatValue: the excess over the bias, 0 where it is not positive (or NaN).
            const __m128 excess = _mm_max_ps(
                _mm_sub_ps(det_math_sse2::Abs(d), _mm_set1_ps(values.heatBias)), _mm_setzero_ps());
            _mm_storeu_ps(heat + j,
                          _mm_mul_ps(_mm_div_ps(excess, _mm_set1_ps(1.0f - values.heatBias)),
                                     _mm_set1_ps(values.scaledHeatAmount)));
        }
        for (int lane = 0; lane < 4; ++lane)
            FinishPixel<Depth>(ds[lane], values, pixels + lane * kChannelsPerPixel);
    }
    // The leftover width % 4 pixels go through DisplacePixel, which reads field[j] unclamped and
    // clamps it itself.
    for (; j < width; ++j)
        DisplacePixel<Depth>(source, field[j], j, i, out + j * kChannelsPerPixel,
                             heat != nullptr ? heat + j : nullptr, values);
}
}  // namespace
