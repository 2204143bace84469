// The heat blur's table entries, one pixel's four channels in one register of four
// doubles (simd_sse2.h's pair of registers, as one): the operations the AVX2 and AVX-512
// levels share. simd_avx2.h and simd_avx512.h include this inside their own namespace,
// after their target region has begun and after <immintrin.h>, <cstdint>, <cstring> and
// <limits>, so that each level has its own copy compiled for its own target; hence no
// include guard and no includes here.

struct Quad256 {
    using Q = __m256d;
    static Q ZeroQ() { return _mm256_setzero_pd(); }
    static Q LoadQ(const double* p) { return _mm256_loadu_pd(p); }
    static void StoreQ(double* p, Q a) { _mm256_storeu_pd(p, a); }
    static Q AddQ(Q a, Q b) { return _mm256_add_pd(a, b); }
    static Q SubQ(Q a, Q b) { return _mm256_sub_pd(a, b); }
    static Q MulQ(Q a, double s) { return _mm256_mul_pd(a, _mm256_set1_pd(s)); }
    static Q DivQ(Q a, double s) { return _mm256_div_pd(a, _mm256_set1_pd(s)); }
    static Q QuadOf(const std::uint8_t* p) {
        std::int32_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
    }
    static Q QuadOf(const std::uint16_t* p) {
        return _mm256_cvtepi32_pd(
            _mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static Q QuadOf(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static Q Set1Q(double v) { return _mm256_set1_pd(v); }
    static Q MaxQ(Q a, Q b) { return _mm256_max_pd(a, b); }
    static Q MinQ(Q a, Q b) { return _mm256_min_pd(a, b); }
    static Q PickQ(bool first, Q a, Q b) {
        return _mm256_blendv_pd(
            b, a, _mm256_castsi256_pd(_mm256_set1_epi64x(-static_cast<long long>(first))));
    }
    static void StoreChannels(std::uint8_t* p, Q a) {
        const __m128i ints = _mm256_cvttpd_epi32(a);
        const __m128i words = _mm_packus_epi32(ints, ints);
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(p, &bytes, sizeof bytes);
    }
    static void StoreChannels(std::uint16_t* p, Q a) {
        const __m128i ints = _mm256_cvttpd_epi32(a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi32(ints, ints));
    }
    static void StoreChannels(float* p, Q a) { _mm_storeu_ps(p, _mm256_cvtpd_ps(a)); }
    static Q FiniteQ(Q a) {
        const __m256d sign = _mm256_set1_pd(-0.0);
        const __m256d inf = _mm256_set1_pd(std::numeric_limits<double>::infinity());
        return _mm256_and_pd(a, _mm256_cmp_pd(_mm256_andnot_pd(sign, a), inf, _CMP_LT_OQ));
    }
    static Q CornerQ(const double* e0, const double* e1, double ax, double ay) {
        const __m256d wx = _mm256_set1_pd(ax);
        const __m256d restX = _mm256_set1_pd(1.0 - ax);
        const __m256d top = _mm256_add_pd(_mm256_mul_pd(restX, _mm256_loadu_pd(e0)),
                                          _mm256_mul_pd(wx, _mm256_loadu_pd(e0 + 4)));
        const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(restX, _mm256_loadu_pd(e1)),
                                             _mm256_mul_pd(wx, _mm256_loadu_pd(e1 + 4)));
        return _mm256_add_pd(_mm256_mul_pd(top, _mm256_set1_pd(1.0 - ay)),
                             _mm256_mul_pd(bottom, _mm256_set1_pd(ay)));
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
