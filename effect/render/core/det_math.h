// Single-precision math that gives the same bits on every build we ship.
//
// The C libraries we link (glibc natively, msvcrt under mingw) disagree in the last bits
// of powf, sinf and cosf, and a frame must render byte for byte the same everywhere. These
// routines use only operations that IEEE 754 rounds exactly (+ - * /, sqrt, conversions
// between float, double and integers within range, bit manipulation), carried out in
// double and rounded once to float, so they are accurate to well within one ulp and
// identical on every conforming SSE2 machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quivera {

namespace det_math_detail {

constexpr double kLn2 = 0.69314718055994530942;
// ln 2 split so that k * kLn2High is exact for the |k| <= 2^11 we meet.
constexpr double kLn2High = 0.693147180369123816490;    // 0x3FE62E42FEE00000
constexpr double kLn2Low = 1.90821492927058770002e-10;  // 0x3DEA39EF35793C76
constexpr double kInvLn2 = 1.44269504088896338700;
constexpr double kSqrt2 = 1.41421356237309504880;
// pi/2 in three parts of 33 bits each (fdlibm's split), so that k * part is exact for
// |k| < 2^20 and the reduction stays accurate for angles up to about a million radians.
constexpr double kPiOver2Part1 = 1.57079632673412561417e+00;
constexpr double kPiOver2Part2 = 6.07710050630396597660e-11;
constexpr double kPiOver2Part3 = 2.02226624871116645580e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;

inline std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// floor for doubles of any magnitude: beyond 2^52 every double is an integer.
inline double FloorD(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;
    const double t = static_cast<double>(static_cast<std::int64_t>(x));
    if (t == x) return x;
    return t > x ? t - 1.0 : t;
}

// 2^k for -1022 <= k <= 1023.
inline double PowerOfTwo(int k) {
    return FromBits(static_cast<std::uint64_t>(k + 1023) << 52);
}

// Natural logarithm of a positive, finite, normal double (every positive float is one).
inline double Log(double x) {
    const std::uint64_t bits = Bits(x);
    int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    double mantissa = FromBits((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (mantissa > kSqrt2) {
        mantissa *= 0.5;
        ++exponent;
    }
    // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series up to
    // s^19 leaves an error below 1e-16.
    const double s = (mantissa - 1.0) / (mantissa + 1.0);
    const double s2 = s * s;
    double series = 1.0 / 19;
    series = series * s2 + 1.0 / 17;
    series = series * s2 + 1.0 / 15;
    series = series * s2 + 1.0 / 13;
    series = series * s2 + 1.0 / 11;
    series = series * s2 + 1.0 / 9;
    series = series * s2 + 1.0 / 7;
    series = series * s2 + 1.0 / 5;
    series = series * s2 + 1.0 / 3;
    series = series * s2 + 1.0;
    return exponent * kLn2 + 2.0 * s * series;
}

// e^t for |t| below about 700.
inline double Exp(double t) {
    const double k = FloorD(t * kInvLn2 + 0.5);
    const double r = (t - k * kLn2High) - k * kLn2Low;  // |r| <= 0.35
    // Taylor series up to r^13 / 13!: the next term is below 1e-17.
    double p = 1.0 / 6227020800.0;  // 1/13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    return p * PowerOfTwo(static_cast<int>(k));
}

// sin and cos of |r| <= pi/4 (and a little more), accurate to about 1e-16.
inline double SinKernel(double r) {
    const double r2 = r * r;
    double p = -1.0 / 1307674368000.0;  // -1/15!
    p = p * r2 + 1.0 / 6227020800.0;
    p = p * r2 - 1.0 / 39916800.0;
    p = p * r2 + 1.0 / 362880.0;
    p = p * r2 - 1.0 / 5040.0;
    p = p * r2 + 1.0 / 120.0;
    p = p * r2 - 1.0 / 6.0;
    return r + r * r2 * p;
}

inline double CosKernel(double r) {
    const double r2 = r * r;
    double p = 1.0 / 20922789888000.0;  // 1/16!
    p = p * r2 - 1.0 / 87178291200.0;
    p = p * r2 + 1.0 / 479001600.0;
    p = p * r2 - 1.0 / 3628800.0;
    p = p * r2 + 1.0 / 40320.0;
    p = p * r2 - 1.0 / 720.0;
    p = p * r2 + 1.0 / 24.0;
    p = p * r2 - 0.5;
    return 1.0 + r2 * p;
}

// Reduces a to r in [-pi/4, pi/4] and its quadrant (0 to 3): a = r + quadrant * pi/2 (mod 2pi).
inline double ReduceAngle(float a, int& quadrant) {
    const double x = a;
    const double k = FloorD(x * kTwoOverPi + 0.5);
    const double q = k - 4.0 * FloorD(k * 0.25);  // k mod 4, exact for integer k
    quadrant = static_cast<int>(q) & 3;
    return ((x - k * kPiOver2Part1) - k * kPiOver2Part2) - k * kPiOver2Part3;
}

// Beyond about 2^26 radians the reduction loses its accuracy; keep the result a sine.
inline float ClampToUnit(double value) {
    if (value > 1.0) return 1.0f;
    if (value < -1.0) return -1.0f;
    return static_cast<float>(value);
}

// sin(a + quarterTurns * pi/2); NaN for an infinite or NaN angle.
inline float SinQuarterTurnsOn(float a, int quarterTurns) {
    if (!std::isfinite(a)) return std::numeric_limits<float>::quiet_NaN();
    int quadrant;
    const double r = ReduceAngle(a, quadrant);
    switch ((quadrant + quarterTurns) & 3) {
        case 0:
            return ClampToUnit(SinKernel(r));
        case 1:
            return ClampToUnit(CosKernel(r));
        case 2:
            return ClampToUnit(-SinKernel(r));
        default:
            return ClampToUnit(-CosKernel(r));
    }
}

}  // namespace det_math_detail

// floor(x), exact, for any float; NaN and infinities come back unchanged.
inline float DetFloor(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return x;  // from 2^23 on every float is an integer
    const float t = static_cast<float>(static_cast<std::int32_t>(x));
    if (t == x) return x;
    return t > x ? t - 1.0f : t;
}

// x raised to y for x >= 0 (the gamma curve's base is never negative), with the C
// library's special cases: y == 0 or x == 1 gives 1, a zero base gives 0 for y > 0 and
// infinity for y < 0, NaN in gives NaN out. A negative base gives NaN.
inline float DetPow(float x, float y) {
    using namespace det_math_detail;
    if (y == 0.0f || x == 1.0f) return 1.0f;
    if (std::isnan(x) || std::isnan(y) || x < 0.0f) return std::numeric_limits<float>::quiet_NaN();
    if (x == 0.0f) return y > 0.0f ? 0.0f : std::numeric_limits<float>::infinity();
    if (std::isinf(x)) return y > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
    const double t = static_cast<double>(y) * Log(x);
    // Outside these bounds the float result is infinity or rounds to zero.
    if (t > 89.0) return std::numeric_limits<float>::infinity();
    if (t < -104.0) return 0.0f;
    return static_cast<float>(Exp(t));
}

inline float DetSin(float a) {
    return det_math_detail::SinQuarterTurnsOn(a, 0);
}

// cos a = sin(a + pi/2).
inline float DetCos(float a) {
    return det_math_detail::SinQuarterTurnsOn(a, 1);
}

}  // namespace quivera
