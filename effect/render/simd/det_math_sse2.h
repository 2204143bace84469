// SSE2 versions of det_math.h's routines, lane for lane the same bits: every lane carries
// out the scalar routine's operations on its own value in the scalar order (no FMA, no
// reassociation), and the scalar routine's special cases become blends computed for all
// lanes. Lanes a blend discards may hold any value, never a trap: SSE exceptions are masked.
#pragma once

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstdint>

#include "effect/render/core/det_math.h"

namespace quivera {

namespace det_math_sse2 {

inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128d Select(__m128d mask, __m128d a, __m128d b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

inline __m128 Abs(__m128 x) {
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
}

// The float lanes' mask widened to the two double lanes of the low (lanes 0, 1) or high
// (lanes 2, 3) half.
inline __m128d WidenLow(__m128 mask) {
    return _mm_castps_pd(_mm_unpacklo_ps(mask, mask));
}

inline __m128d WidenHigh(__m128 mask) {
    return _mm_castps_pd(_mm_unpackhi_ps(mask, mask));
}

// The two double lanes' mask narrowed to the two low float lanes.
inline __m128 NarrowLow(__m128d mask) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castpd_si128(mask), _MM_SHUFFLE(3, 1, 2, 0)));
}

// DetFloor of four floats.
inline __m128 Floor(__m128 x) {
    const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    __m128 r = Select(_mm_cmpgt_ps(t, x), _mm_sub_ps(t, _mm_set1_ps(1.0f)), t);
    r = Select(_mm_cmpeq_ps(t, x), x, r);
    return Select(_mm_cmplt_ps(Abs(x), _mm_set1_ps(8388608.0f)), r, x);
}

// FloorD of two doubles that lie within the 32-bit integer range, where FloorD takes its
// integer path; nothing is said about other lanes.
inline __m128d FloorSmall(__m128d x) {
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    const __m128d r = Select(_mm_cmpgt_pd(t, x), _mm_sub_pd(t, _mm_set1_pd(1.0)), t);
    return Select(_mm_cmpeq_pd(t, x), x, r);
}

// det_math_detail::Log of two doubles.
inline __m128d Log(__m128d x) {
    using namespace det_math_detail;
    const __m128i bits = _mm_castpd_si128(x);
    const __m128i biased = _mm_and_si128(_mm_srli_epi64(bits, 52), _mm_set1_epi32(0x7FF));
    // The two exponents as 32-bit integers in the low lanes.
    __m128i exponent =
        _mm_sub_epi32(_mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 1, 2, 0)), _mm_set1_epi32(1023));
    const __m128i mantissaBits = _mm_set_epi32(0x000FFFFF, -1, 0x000FFFFF, -1);
    const __m128i oneBits = _mm_set_epi32(0x3FF00000, 0, 0x3FF00000, 0);
    __m128d mantissa = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissaBits), oneBits));
    const __m128d large = _mm_cmpgt_pd(mantissa, _mm_set1_pd(kSqrt2));
    mantissa = Select(large, _mm_mul_pd(mantissa, _mm_set1_pd(0.5)), mantissa);
    exponent = _mm_sub_epi32(exponent, _mm_castps_si128(NarrowLow(large)));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d s = _mm_div_pd(_mm_sub_pd(mantissa, one), _mm_add_pd(mantissa, one));
    const __m128d s2 = _mm_mul_pd(s, s);
    __m128d series = _mm_set1_pd(1.0 / 19);
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 17));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 15));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 13));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 11));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 9));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 7));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 5));
    series = _mm_add_pd(_mm_mul_pd(series, s2), _mm_set1_pd(1.0 / 3));
    series = _mm_add_pd(_mm_mul_pd(series, s2), one);
    return _mm_add_pd(_mm_mul_pd(_mm_cvtepi32_pd(exponent), _mm_set1_pd(kLn2)),
                      _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.0), s), series));
}

// det_math_detail::Exp of two doubles within the range DetPow hands it, [-104, 89].
inline __m128d Exp(__m128d t) {
    using namespace det_math_detail;
    const __m128d k = FloorSmall(_mm_add_pd(_mm_mul_pd(t, _mm_set1_pd(kInvLn2)), _mm_set1_pd(0.5)));
    const __m128d r = _mm_sub_pd(_mm_sub_pd(t, _mm_mul_pd(k, _mm_set1_pd(kLn2High))),
                                 _mm_mul_pd(k, _mm_set1_pd(kLn2Low)));
    __m128d p = _mm_set1_pd(1.0 / 6227020800.0);
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 479001600.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 39916800.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 3628800.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 362880.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 40320.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 5040.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 720.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 120.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 24.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0 / 6.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(0.5));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0));
    p = _mm_add_pd(_mm_mul_pd(p, r), _mm_set1_pd(1.0));
    // PowerOfTwo(k): k + 1023 is positive here, so zero-extending it to 64 bits is exact.
    const __m128i biased = _mm_add_epi32(_mm_cvttpd_epi32(k), _mm_set1_epi32(1023));
    const __m128i wide = _mm_unpacklo_epi32(biased, _mm_setzero_si128());
    return _mm_mul_pd(p, _mm_castsi128_pd(_mm_slli_epi64(wide, 52)));
}

// DetPow's general path for two lanes: e^(y log x), infinity above 89 and 0 below -104.
inline __m128d PowCore(__m128d x, __m128d y) {
    const __m128d t = _mm_mul_pd(y, Log(x));
    __m128d result = Exp(t);
    result =
        Select(_mm_cmpgt_pd(t, _mm_set1_pd(89.0)),
               _mm_set1_pd(static_cast<double>(std::numeric_limits<float>::infinity())), result);
    return Select(_mm_cmplt_pd(t, _mm_set1_pd(-104.0)), _mm_setzero_pd(), result);
}

// DetPow of four lanes.
inline __m128 Pow(__m128 x, __m128 y) {
    const __m128d low = PowCore(_mm_cvtps_pd(x), _mm_cvtps_pd(y));
    const __m128d high =
        PowCore(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_cvtps_pd(_mm_movehl_ps(y, y)));
    __m128 result = _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    // The special cases, from the last the scalar routine tests to the first, so that the
    // first that applies wins.
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 positiveY = _mm_cmpgt_ps(y, zero);
    result = Select(_mm_cmpeq_ps(Abs(x), inf), Select(positiveY, inf, zero), result);
    result = Select(_mm_cmpeq_ps(x, zero), Select(positiveY, zero, inf), result);
    const __m128 invalid =
        _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(x, x), _mm_cmpunord_ps(y, y)), _mm_cmplt_ps(x, zero));
    result = Select(invalid, _mm_set1_ps(std::numeric_limits<float>::quiet_NaN()), result);
    return Select(_mm_or_ps(_mm_cmpeq_ps(y, zero), _mm_cmpeq_ps(x, one)), one, result);
}

}  // namespace det_math_sse2

}  // namespace quivera

#endif  // __SSE2__
