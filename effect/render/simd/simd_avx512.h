// The vector operations of the renderer's kernels for AVX-512 (F, BW, DQ, VL): sixteen
// floats, eight doubles, lane masks in mask registers. Included by simd_kernel_begin.h
// after its target pragma when a kernel source is compiled for this level. One IEEE
// operation per lane, as simd_avx2.h.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace quivera {

namespace simd_avx512 {

#include "effect/render/simd/simd_quad256.h"

// The heat blur's table entries (Q) come from Quad256, with a BoxSum of this level's own.
struct Level : Quad256 {
    static constexpr int kFloats = 16;
    static constexpr bool kGathersWords = true;
    using F = __m512;
    using I = __m512i;
    using M = __mmask16;
    using D = __m512d;
    using MD = __mmask8;

    static F Set1(float v) { return _mm512_set1_ps(v); }
    static F Zero() { return _mm512_setzero_ps(); }
    static F Load(const float* p) { return _mm512_loadu_ps(p); }
    static void Store(float* p, F v) { _mm512_storeu_ps(p, v); }
    static F Add(F a, F b) { return _mm512_add_ps(a, b); }
    static F Sub(F a, F b) { return _mm512_sub_ps(a, b); }
    static F Mul(F a, F b) { return _mm512_mul_ps(a, b); }
    static F Div(F a, F b) { return _mm512_div_ps(a, b); }
    static F Min(F a, F b) { return _mm512_min_ps(a, b); }
    static F Max(F a, F b) { return _mm512_max_ps(a, b); }
    static F Xor(F a, F b) { return _mm512_xor_ps(a, b); }
    static F Abs(F a) { return _mm512_andnot_ps(_mm512_set1_ps(-0.0f), a); }
    static M Lt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    static M Gt(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ); }
    static M Eq(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    static M Ordered(F a) { return _mm512_cmp_ps_mask(a, a, _CMP_ORD_Q); }
    static M Unordered(F a) { return _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q); }
    static M And(M a, M b) { return static_cast<M>(a & b); }
    static M Or(M a, M b) { return static_cast<M>(a | b); }
    static bool All(M m) { return m == 0xFFFF; }
    static F Select(M m, F a, F b) { return _mm512_mask_blend_ps(m, b, a); }
    static F KeepWhere(M m, F a) { return _mm512_maskz_mov_ps(m, a); }
    static F Iota(std::int32_t first) {
        return _mm512_cvtepi32_ps(_mm512_add_epi32(
            _mm512_set1_epi32(first),
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)));
    }

    static I Set1I(std::int32_t v) { return _mm512_set1_epi32(v); }
    static I Truncate(F a) { return _mm512_cvttps_epi32(a); }
    static F ToFloat(I a) { return _mm512_cvtepi32_ps(a); }
    static I AddI(I a, I b) { return _mm512_add_epi32(a, b); }
    static I AndI(I a, I b) { return _mm512_and_si512(a, b); }
    static I MaskAsInt(M m) { return _mm512_movm_epi32(m); }
    static I ShiftRight(I a, int count) { return _mm512_srl_epi32(a, _mm_cvtsi32_si128(count)); }
    static std::int32_t First(I a) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(a)); }
    static I LoadI(const std::int32_t* p) { return _mm512_loadu_si512(p); }
    static void StoreI(void* p, I a) { _mm512_storeu_si512(p, a); }
    static I MulI(I a, I b) { return _mm512_mullo_epi32(a, b); }
    static I MinI(I a, I b) { return _mm512_min_epi32(a, b); }
    static I MaxI(I a, I b) { return _mm512_max_epi32(a, b); }
    static I OrI(I a, I b) { return _mm512_or_si512(a, b); }
    static I ShiftLeft(I a, int count) { return _mm512_sll_epi32(a, _mm_cvtsi32_si128(count)); }
    // The 32-bit words at base + offset[lane] bytes.
    static I GatherWords(const void* base, I offset) {
        return _mm512_i32gather_epi32(offset, base, 1);
    }

    // table[index] for indices 0..255 of a table with 16 more entries repeating its first.
    static I Gather(const std::uint32_t* table, I index) {
        const std::int32_t first = First(index);
        const I relative = _mm512_and_si512(_mm512_sub_epi32(index, _mm512_set1_epi32(first)),
                                            _mm512_set1_epi32(255));
        if (_mm512_cmpgt_epi32_mask(relative, _mm512_set1_epi32(15)) == 0)
            return _mm512_permutexvar_epi32(relative, _mm512_loadu_si512(table + first));
        return _mm512_i32gather_epi32(index, table, 4);
    }

    struct Table16 {
        F all;
    };
    static Table16 LoadTable16(const float* t) { return {Load(t)}; }
    static F Lookup(const Table16& t, I index) { return _mm512_permutexvar_ps(index, t.all); }

    static D LowHalf(F a) { return _mm512_cvtps_pd(_mm512_castps512_ps256(a)); }
    static D HighHalf(F a) { return _mm512_cvtps_pd(_mm512_extractf32x8_ps(a, 1)); }
    static F FromHalves(D low, D high) {
        return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)),
                                  _mm512_cvtpd_ps(high), 1);
    }
    static D Set1D(double v) { return _mm512_set1_pd(v); }
    static D AddD(D a, D b) { return _mm512_add_pd(a, b); }
    static D SubD(D a, D b) { return _mm512_sub_pd(a, b); }
    static D MulD(D a, D b) { return _mm512_mul_pd(a, b); }
    static D DivD(D a, D b) { return _mm512_div_pd(a, b); }
    static MD GtD(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static MD LtD(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static D SelectD(MD m, D a, D b) { return _mm512_mask_blend_pd(m, b, a); }
    static D AddOneWhere(MD m, D a) { return _mm512_mask_add_pd(a, m, a, Set1D(1.0)); }
    static D FloorSmall(D a) {
        return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    }
    static D Exponent(D a) {
        const __m512i biased = _mm512_srli_epi64(_mm512_castpd_si512(a), 52);
        return _mm512_cvtepi64_pd(_mm512_sub_epi64(biased, _mm512_set1_epi64(1023)));
    }
    static D Mantissa(D a) {
        const __m512i bits = _mm512_castpd_si512(a);
        return _mm512_castsi512_pd(
            _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi64(0x000FFFFFFFFFFFFFll)),
                            _mm512_set1_epi64(0x3FF0000000000000ll)));
    }
    static D PowerOfTwo(D k) {
        const __m512i biased = _mm512_add_epi64(_mm512_cvttpd_epi64(k), _mm512_set1_epi64(1023));
        return _mm512_castsi512_pd(_mm512_slli_epi64(biased, 52));
    }

    static constexpr int kDoubles = 8;
    static D LoadFloatsAsD(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static D IotaD(std::int32_t first) {
        return _mm512_add_pd(_mm512_set1_pd(first), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
    }
    static D MinD(D a, D b) { return _mm512_min_pd(a, b); }
    static D MaxD(D a, D b) { return _mm512_max_pd(a, b); }
    static void StoreD(double* p, D a) { _mm512_storeu_pd(p, a); }
    static void StoreIndices(std::int32_t* p, D whole) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvttpd_epi32(whole));
    }
    static unsigned MaskBitsD(MD m) { return m; }
    static void StoreOffsets(std::int32_t* p, D whole, double low, double high, double base) {
        StoreIndices(p, _mm512_sub_pd(MinD(MaxD(whole, Set1D(low)), Set1D(high)), Set1D(base)));
    }

    // The heat blur's table entries (Q) come from Quad256; its BoxSum is replaced by
    // this one, with the left and right corners of a row pair side by side in one
    // register: per lane the same operations, for half the instructions.
    static Q BoxSum(const double* const rows[4], std::int32_t left, std::int32_t right,
                    const double x[2], const double y[2]) {
        // Column weights: (1 - ax) and ax of the left corners, then of the right ones.
        const __m512d restX =
            _mm512_insertf64x4(_mm512_set1_pd(1.0 - x[0]), _mm256_set1_pd(1.0 - x[1]), 1);
        const __m512d wx = _mm512_insertf64x4(_mm512_set1_pd(x[0]), _mm256_set1_pd(x[1]), 1);
        // One table row read at both corners: columns c0 and c0 + 1 of each, interpolated.
        auto across = [&](const double* row) {
            const __m512d l = _mm512_loadu_pd(row + left);   // left c0, left c0 + 1
            const __m512d r = _mm512_loadu_pd(row + right);  // right c0, right c0 + 1
            const __m512d c0 = _mm512_shuffle_f64x2(l, r, 0x44);
            const __m512d c1 = _mm512_shuffle_f64x2(l, r, 0xEE);
            return _mm512_add_pd(_mm512_mul_pd(restX, c0), _mm512_mul_pd(wx, c1));
        };
        // Two rows at both corners, interpolated down: (left, right) corners of the pair.
        auto down = [&](const double* row, const double* below, double ay) {
            return _mm512_add_pd(_mm512_mul_pd(across(row), _mm512_set1_pd(1.0 - ay)),
                                 _mm512_mul_pd(across(below), _mm512_set1_pd(ay)));
        };
        const __m512d top = down(rows[0], rows[1], y[0]);     // b, e
        const __m512d bottom = down(rows[2], rows[3], y[1]);  // d, a
        const Q a = _mm512_extractf64x4_pd(bottom, 1);
        const Q b = _mm512_castpd512_pd256(top);
        const Q d = _mm512_castpd512_pd256(bottom);
        const Q e = _mm512_extractf64x4_pd(top, 1);
        return _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(a, b), d), e);
    }
};

}  // namespace simd_avx512

}  // namespace quivera
