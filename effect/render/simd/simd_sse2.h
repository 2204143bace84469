// The vector operations of the renderer's kernels for SSE2, the baseline of every build:
// four floats, two doubles. Table lookups, which SSE2 has no instruction for, read lane
// by lane. One IEEE operation per lane, as simd_avx2.h. Included by simd_kernel_begin.h
// when a kernel source is compiled for this level.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace quivera {

namespace simd_sse2 {

struct Level {
    static constexpr int kFloats = 4;
    // No instruction gathers a vector of words from memory (GatherWords).
    static constexpr bool kGathersWords = false;
    using F = __m128;
    using I = __m128i;
    using M = __m128;
    using D = __m128d;
    using MD = __m128d;

    static F Set1(float v) { return _mm_set1_ps(v); }
    static F Zero() { return _mm_setzero_ps(); }
    static F Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F Add(F a, F b) { return _mm_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm_div_ps(a, b); }
    static F Min(F a, F b) { return _mm_min_ps(a, b); }
    static F Max(F a, F b) { return _mm_max_ps(a, b); }
    static F Xor(F a, F b) { return _mm_xor_ps(a, b); }
    static F Abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static M Lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static M Gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static M Eq(F a, F b) { return _mm_cmpeq_ps(a, b); }
    static M Ordered(F a) { return _mm_cmpord_ps(a, a); }
    static M Unordered(F a) { return _mm_cmpunord_ps(a, a); }
    static M And(M a, M b) { return _mm_and_ps(a, b); }
    static M Or(M a, M b) { return _mm_or_ps(a, b); }
    static bool All(M m) { return _mm_movemask_ps(m) == 0xF; }
    static F Select(M m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
    static F KeepWhere(M m, F a) { return _mm_and_ps(m, a); }
    static F Iota(std::int32_t first) {
        return _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3)));
    }

    static I Set1I(std::int32_t v) { return _mm_set1_epi32(v); }
    static I Truncate(F a) { return _mm_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm_cvtepi32_ps(a); }
    static I AddI(I a, I b) { return _mm_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm_and_si128(a, b); }
    static I MaskAsInt(M m) { return _mm_castps_si128(m); }
    static I ShiftRight(I a, int count) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(count)); }

    static I Gather(const std::uint32_t* table, I index) {
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
        return _mm_setr_epi32(
            static_cast<std::int32_t>(table[lanes[0]]), static_cast<std::int32_t>(table[lanes[1]]),
            static_cast<std::int32_t>(table[lanes[2]]), static_cast<std::int32_t>(table[lanes[3]]));
    }

    struct Table16 {
        const float* entries;
    };
    static Table16 LoadTable16(const float* t) { return {t}; }
    static F Lookup(const Table16& t, I index) {
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                        _mm_and_si128(index, _mm_set1_epi32(15)));
        return _mm_setr_ps(t.entries[lanes[0]], t.entries[lanes[1]], t.entries[lanes[2]],
                           t.entries[lanes[3]]);
    }

    static D LowHalf(F a) { return _mm_cvtps_pd(a); }
    static D HighHalf(F a) { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }
    static F FromHalves(D low, D high) {
        return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
    }
    static D Set1D(double v) { return _mm_set1_pd(v); }
    static D AddD(D a, D b) { return _mm_add_pd(a, b); }
    static D SubD(D a, D b) { return _mm_sub_pd(a, b); }
    static D MulD(D a, D b) { return _mm_mul_pd(a, b); }
    static D DivD(D a, D b) { return _mm_div_pd(a, b); }
    static MD GtD(D a, D b) { return _mm_cmpgt_pd(a, b); }
    static MD LtD(D a, D b) { return _mm_cmplt_pd(a, b); }
    static D SelectD(MD m, D a, D b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
    static D AddOneWhere(MD m, D a) { return _mm_add_pd(a, _mm_and_pd(m, Set1D(1.0))); }
    static D FloorSmall(D a) {
        const D t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(a));
        const D r = SelectD(_mm_cmpgt_pd(t, a), _mm_sub_pd(t, Set1D(1.0)), t);
        return SelectD(_mm_cmpeq_pd(t, a), a, r);
    }
    static D Exponent(D a) {
        const __m128i biased = _mm_srli_epi64(_mm_castpd_si128(a), 52);
        const __m128i packed = _mm_shuffle_epi32(biased, _MM_SHUFFLE(3, 1, 2, 0));
        return _mm_cvtepi32_pd(_mm_sub_epi32(packed, _mm_set1_epi32(1023)));
    }
    static D Mantissa(D a) {
        const __m128i bits = _mm_castpd_si128(a);
        return _mm_castsi128_pd(
            _mm_or_si128(_mm_and_si128(bits, _mm_set_epi32(0x000FFFFF, -1, 0x000FFFFF, -1)),
                         _mm_set_epi32(0x3FF00000, 0, 0x3FF00000, 0)));
    }
    static D PowerOfTwo(D k) {
        const __m128i biased = _mm_add_epi32(_mm_cvttpd_epi32(k), _mm_set1_epi32(1023));
        const __m128i wide = _mm_unpacklo_epi32(biased, _mm_setzero_si128());
        return _mm_castsi128_pd(_mm_slli_epi64(wide, 52));
    }

    // The heat blur's doubles: heat values widened, column numbers, table corners.
    static constexpr int kDoubles = 2;
    static D LoadFloatsAsD(const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static D IotaD(std::int32_t first) { return _mm_setr_pd(first, first + 1.0); }
    static D MinD(D a, D b) { return _mm_min_pd(a, b); }
    static D MaxD(D a, D b) { return _mm_max_pd(a, b); }
    static void StoreD(double* p, D a) { _mm_storeu_pd(p, a); }
    // Whole numbers within the 32-bit range, stored as integers.
    static void StoreIndices(std::int32_t* p, D whole) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(whole));
    }
    static unsigned MaskBitsD(MD m) { return static_cast<unsigned>(_mm_movemask_pd(m)); }
    // Whole numbers, clamped into [low, high] and less `base`, stored as integers.
    static void StoreOffsets(std::int32_t* p, D whole, double low, double high, double base) {
        StoreIndices(p, _mm_sub_pd(MinD(MaxD(whole, Set1D(low)), Set1D(high)), Set1D(base)));
    }

    // The heat blur's table entries: one pixel's four channels as doubles.
    struct Q {
        __m128d low, high;
    };
    static Q ZeroQ() { return {_mm_setzero_pd(), _mm_setzero_pd()}; }
    static Q LoadQ(const double* p) { return {_mm_loadu_pd(p), _mm_loadu_pd(p + 2)}; }
    static void StoreQ(double* p, Q a) {
        _mm_storeu_pd(p, a.low);
        _mm_storeu_pd(p + 2, a.high);
    }
    static Q AddQ(Q a, Q b) { return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)}; }
    static Q SubQ(Q a, Q b) { return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)}; }
    static Q MulQ(Q a, double s) {
        return {_mm_mul_pd(a.low, _mm_set1_pd(s)), _mm_mul_pd(a.high, _mm_set1_pd(s))};
    }
    static Q DivQ(Q a, double s) {
        return {_mm_div_pd(a.low, _mm_set1_pd(s)), _mm_div_pd(a.high, _mm_set1_pd(s))};
    }
    static Q QuadOfInts(__m128i v) {
        return {_mm_cvtepi32_pd(v), _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)))};
    }
    static Q QuadOf(const std::uint8_t* p) {
        std::int32_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        const __m128i zero = _mm_setzero_si128();
        return QuadOfInts(
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
    }
    static Q QuadOf(const std::uint16_t* p) {
        return QuadOfInts(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                             _mm_setzero_si128()));
    }
    static Q QuadOf(const float* p) {
        const __m128 v = _mm_loadu_ps(p);
        return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))};
    }
    static Q Set1Q(double v) { return {_mm_set1_pd(v), _mm_set1_pd(v)}; }
    // Lane by lane: the larger, or b where a is NaN; the smaller likewise.
    static Q MaxQ(Q a, Q b) { return {_mm_max_pd(a.low, b.low), _mm_max_pd(a.high, b.high)}; }
    static Q MinQ(Q a, Q b) { return {_mm_min_pd(a.low, b.low), _mm_min_pd(a.high, b.high)}; }
    static Q PickQ(bool first, Q a, Q b) {
        const __m128d m = _mm_castsi128_pd(_mm_set1_epi32(-static_cast<std::int32_t>(first)));
        return {_mm_or_pd(_mm_and_pd(m, a.low), _mm_andnot_pd(m, b.low)),
                _mm_or_pd(_mm_and_pd(m, a.high), _mm_andnot_pd(m, b.high))};
    }
    static __m128i TruncateQ(Q a) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a.low), _mm_cvttpd_epi32(a.high));
    }
    // Channels from doubles: integer channels truncated (the doubles lie within the
    // channel's range), float channels rounded to nearest.
    static void StoreChannels(std::uint8_t* p, Q a) {
        const __m128i words = _mm_packs_epi32(TruncateQ(a), TruncateQ(a));
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(p, &bytes, sizeof bytes);
    }
    static void StoreChannels(std::uint16_t* p, Q a) {
        // SSE2 packs to signed words only: shift the range down and back.
        const __m128i shifted = _mm_sub_epi32(TruncateQ(a), _mm_set1_epi32(32768));
        const __m128i words = _mm_packs_epi32(shifted, shifted);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p),
                         _mm_xor_si128(words, _mm_set1_epi16(-32768)));
    }
    static void StoreChannels(float* p, Q a) {
        _mm_storeu_ps(p, _mm_movelh_ps(_mm_cvtpd_ps(a.low), _mm_cvtpd_ps(a.high)));
    }
    // Lanes that are infinite or NaN become 0.
    static Q FiniteQ(Q a) {
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d inf = _mm_set1_pd(std::numeric_limits<double>::infinity());
        return {_mm_and_pd(a.low, _mm_cmplt_pd(_mm_andnot_pd(sign, a.low), inf)),
                _mm_and_pd(a.high, _mm_cmplt_pd(_mm_andnot_pd(sign, a.high), inf))};
    }
    // A summed-area table read bilinearly between the entries e0[0..3], e0[4..7] (columns
    // c0 and c0 + 1 of one row) and e1[0..7] (the next row): TableAt's arithmetic.
    static Q CornerQ(const double* e0, const double* e1, double ax, double ay) {
        const __m128d wx = _mm_set1_pd(ax);
        const __m128d restX = _mm_set1_pd(1.0 - ax);
        const __m128d wy = _mm_set1_pd(ay);
        const __m128d restY = _mm_set1_pd(1.0 - ay);
        Q out;
        for (int half = 0; half < 2; ++half) {
            const int k = 2 * half;
            const __m128d top = _mm_add_pd(_mm_mul_pd(restX, _mm_loadu_pd(e0 + k)),
                                           _mm_mul_pd(wx, _mm_loadu_pd(e0 + 4 + k)));
            const __m128d bottom = _mm_add_pd(_mm_mul_pd(restX, _mm_loadu_pd(e1 + k)),
                                              _mm_mul_pd(wx, _mm_loadu_pd(e1 + 4 + k)));
            (half == 0 ? out.low : out.high) =
                _mm_add_pd(_mm_mul_pd(top, restY), _mm_mul_pd(bottom, wy));
        }
        return out;
    }
    // The box sum HeatBlurBand takes, a + b - d - e, of the corners a (right, bottom),
    // b (left, top), d (left, bottom) and e (right, top): rows[0] and rows[1] hold table
    // rows top and top + 1, rows[2] and rows[3] bottom and bottom + 1, each from the
    // entry of the box's column 0; left and right are the corners' entry offsets, x[0]
    // and x[1] their column weights, y[0] and y[1] the top and bottom row weights.
    static Q BoxSum(const double* const rows[4], std::int32_t left, std::int32_t right,
                    const double x[2], const double y[2]) {
        const Q a = CornerQ(rows[2] + right, rows[3] + right, x[1], y[1]);
        const Q b = CornerQ(rows[0] + left, rows[1] + left, x[0], y[0]);
        const Q d = CornerQ(rows[2] + left, rows[3] + left, x[0], y[1]);
        const Q e = CornerQ(rows[0] + right, rows[1] + right, x[1], y[0]);
        return SubQ(SubQ(AddQ(a, b), d), e);
    }
};

}  // namespace simd_sse2

}  // namespace quivera
