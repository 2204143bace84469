// The vector operations the renderer's kernels are written in, for AVX2: eight floats,
// four doubles. Included by simd_kernel_begin.h after its target pragma when a kernel
// source is compiled for this level, so that every function here is compiled for AVX2 and
// nothing else is.
//
// Every operation is one IEEE operation per lane (or an exact bit operation), so a kernel
// written in them computes each lane as the scalar reference computes its value.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace quivera {

namespace simd_avx2 {

#include "effect/render/simd/simd_quad256.h"

// The heat blur's table entries (Q) come from Quad256.
struct Level : Quad256 {
    static constexpr int kFloats = 8;
    static constexpr bool kGathersWords = true;
    using F = __m256;
    using I = __m256i;
    using M = __m256;  // lane masks: all bits set where true
    using D = __m256d;
    using MD = __m256d;

    static F Set1(float v) { return _mm256_set1_ps(v); }
    static F Zero() { return _mm256_setzero_ps(); }
    static F Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F Add(F a, F b) { return _mm256_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm256_div_ps(a, b); }
    static F Min(F a, F b) { return _mm256_min_ps(a, b); }
    static F Max(F a, F b) { return _mm256_max_ps(a, b); }
    static F Xor(F a, F b) { return _mm256_xor_ps(a, b); }
    static F Abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    static M Lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M Gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static M Eq(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    static M Ordered(F a) { return _mm256_cmp_ps(a, a, _CMP_ORD_Q); }
    static M Unordered(F a) { return _mm256_cmp_ps(a, a, _CMP_UNORD_Q); }
    static M And(M a, M b) { return _mm256_and_ps(a, b); }
    static M Or(M a, M b) { return _mm256_or_ps(a, b); }
    static bool All(M m) { return _mm256_movemask_ps(m) == 0xFF; }
    static F Select(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
    static F KeepWhere(M m, F a) { return _mm256_and_ps(m, a); }
    // Lanes 0, 1, ..., 7 plus `first`, as floats.
    static F Iota(std::int32_t first) {
        return _mm256_cvtepi32_ps(
            _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
    }

    static I Set1I(std::int32_t v) { return _mm256_set1_epi32(v); }
    static I Truncate(F a) { return _mm256_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
    static I AddI(I a, I b) { return _mm256_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm256_and_si256(a, b); }
    static I MaskAsInt(M m) { return _mm256_castps_si256(m); }
    static I ShiftRight(I a, int count) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(count)); }
    static std::int32_t First(I a) { return _mm_cvtsi128_si32(_mm256_castsi256_si128(a)); }
    static I LoadI(const std::int32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void StoreI(void* p, I a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a); }
    static I MulI(I a, I b) { return _mm256_mullo_epi32(a, b); }
    static I MinI(I a, I b) { return _mm256_min_epi32(a, b); }
    static I MaxI(I a, I b) { return _mm256_max_epi32(a, b); }
    static I OrI(I a, I b) { return _mm256_or_si256(a, b); }
    static I ShiftLeft(I a, int count) { return _mm256_sll_epi32(a, _mm_cvtsi32_si128(count)); }
    // The 32-bit words at base + offset[lane] bytes.
    static I GatherWords(const void* base, I offset) {
        return _mm256_i32gather_epi32(static_cast<const int*>(base), offset, 1);
    }
    static bool AllSame(I a) {
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(First(a)))) == -1;
    }

    // table[index] for indices 0..255 of a table with 8 more entries repeating its first.
    static I Gather(const std::uint32_t* table, I index) {
        const std::int32_t first = First(index);
        const I relative = _mm256_and_si256(_mm256_sub_epi32(index, _mm256_set1_epi32(first)),
                                            _mm256_set1_epi32(255));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(relative, _mm256_set1_epi32(7))) == 0)
            return _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + first)), relative);
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), index, 4);
    }

    // A 16-entry table of floats in registers, read by the low 4 bits of each lane.
    struct Table16 {
        F low, high;
    };
    static Table16 LoadTable16(const float* t) { return {Load(t), Load(t + 8)}; }
    static F Lookup(const Table16& t, I index) {
        const F low = _mm256_permutevar8x32_ps(t.low, index);
        const F high = _mm256_permutevar8x32_ps(t.high, index);
        return _mm256_blendv_ps(low, high, _mm256_castsi256_ps(_mm256_slli_epi32(index, 28)));
    }

    // Doubles: the low and high halves of a float vector, and back.
    static D LowHalf(F a) { return _mm256_cvtps_pd(_mm256_castps256_ps128(a)); }
    static D HighHalf(F a) { return _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1)); }
    static F FromHalves(D low, D high) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)),
                                    _mm256_cvtpd_ps(high), 1);
    }
    static D Set1D(double v) { return _mm256_set1_pd(v); }
    static D AddD(D a, D b) { return _mm256_add_pd(a, b); }
    static D SubD(D a, D b) { return _mm256_sub_pd(a, b); }
    static D MulD(D a, D b) { return _mm256_mul_pd(a, b); }
    static D DivD(D a, D b) { return _mm256_div_pd(a, b); }
    static MD GtD(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static MD LtD(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static D SelectD(MD m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
    // Where m holds: a + 1, else a.
    static D AddOneWhere(MD m, D a) { return _mm256_add_pd(a, _mm256_and_pd(m, Set1D(1.0))); }
    // floor of doubles within the 32-bit integer range, exactly as FloorD.
    static D FloorSmall(D a) {
        return _mm256_round_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    // The unbiased exponent (as a double) and the mantissa in [1, 2) of positive normal doubles.
    static D Exponent(D a) {
        const __m256i biased = _mm256_srli_epi64(_mm256_castpd_si256(a), 52);
        const __m128i packed = _mm256_castsi256_si128(
            _mm256_permutevar8x32_epi32(biased, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        return _mm256_cvtepi32_pd(_mm_sub_epi32(packed, _mm_set1_epi32(1023)));
    }
    static D Mantissa(D a) {
        const __m256i bits = _mm256_castpd_si256(a);
        return _mm256_castsi256_pd(
            _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll)),
                            _mm256_set1_epi64x(0x3FF0000000000000ll)));
    }
    // 2^k for whole numbers k in [-1022, 1023].
    static D PowerOfTwo(D k) {
        const __m128i biased = _mm_add_epi32(_mm256_cvttpd_epi32(k), _mm_set1_epi32(1023));
        return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepu32_epi64(biased), 52));
    }

    static constexpr int kDoubles = 4;
    static D LoadFloatsAsD(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static D IotaD(std::int32_t first) {
        return _mm256_add_pd(_mm256_set1_pd(first), _mm256_setr_pd(0, 1, 2, 3));
    }
    static D MinD(D a, D b) { return _mm256_min_pd(a, b); }
    static D MaxD(D a, D b) { return _mm256_max_pd(a, b); }
    static void StoreD(double* p, D a) { _mm256_storeu_pd(p, a); }
    static void StoreIndices(std::int32_t* p, D whole) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(whole));
    }
    static unsigned MaskBitsD(MD m) { return static_cast<unsigned>(_mm256_movemask_pd(m)); }
    static void StoreOffsets(std::int32_t* p, D whole, double low, double high, double base) {
        StoreIndices(p, _mm256_sub_pd(MinD(MaxD(whole, Set1D(low)), Set1D(high)), Set1D(base)));
    }
};

}  // namespace simd_avx2

}  // namespace quivera
