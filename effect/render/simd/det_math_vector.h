// det_math.h's DetPow and DetFloor for a whole vector of floats, written once over a level's
// vector operations (simd_<level>.h) and included by the vector kernel sources inside their
// target region, after simd_kernel_begin.h. Lane for lane the scalar routine's bits: the
// same double-precision series in the same order, its special cases as blends.
#pragma once

#include <limits>

#include "effect/render/core/det_math.h"

namespace quivera {

namespace {

// DetFloor of every lane.
template <class V>
typename V::F VectorFloor(typename V::F x) {
    const auto t = V::ToFloat(V::Truncate(x));
    auto r = V::Select(V::Gt(t, x), V::Sub(t, V::Set1(1.0f)), t);
    r = V::Select(V::Eq(t, x), x, r);
    return V::Select(V::Lt(V::Abs(x), V::Set1(8388608.0f)), r, x);
}

// det_math_detail::Log of positive, finite, normal doubles.
template <class V>
typename V::D VectorLog(typename V::D x) {
    using namespace det_math_detail;
    using D = typename V::D;
    D exponent = V::Exponent(x);
    D mantissa = V::Mantissa(x);
    const auto large = V::GtD(mantissa, V::Set1D(kSqrt2));
    mantissa = V::SelectD(large, V::MulD(mantissa, V::Set1D(0.5)), mantissa);
    exponent = V::AddOneWhere(large, exponent);
    const D one = V::Set1D(1.0);
    const D s = V::DivD(V::SubD(mantissa, one), V::AddD(mantissa, one));
    const D s2 = V::MulD(s, s);
    D series = V::Set1D(1.0 / 19);
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 17));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 15));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 13));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 11));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 9));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 7));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 5));
    series = V::AddD(V::MulD(series, s2), V::Set1D(1.0 / 3));
    series = V::AddD(V::MulD(series, s2), one);
    return V::AddD(V::MulD(exponent, V::Set1D(kLn2)), V::MulD(V::MulD(V::Set1D(2.0), s), series));
}

// det_math_detail::Exp of doubles in the range DetPow hands it, [-104, 89].
template <class V>
typename V::D VectorExp(typename V::D t) {
    using namespace det_math_detail;
    using D = typename V::D;
    const D k = V::FloorSmall(V::AddD(V::MulD(t, V::Set1D(kInvLn2)), V::Set1D(0.5)));
    const D r = V::SubD(V::SubD(t, V::MulD(k, V::Set1D(kLn2High))), V::MulD(k, V::Set1D(kLn2Low)));
    D p = V::Set1D(1.0 / 6227020800.0);
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 479001600.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 39916800.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 3628800.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 362880.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 40320.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 5040.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 720.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 120.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 24.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0 / 6.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(0.5));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0));
    p = V::AddD(V::MulD(p, r), V::Set1D(1.0));
    // Lanes outside the range get a meaningless power of two here; VectorPowCore and
    // VectorPow replace them, as the scalar routine never gets that far for them.
    return V::MulD(p, V::PowerOfTwo(k));
}

// DetPow's general path: e^(y log x), infinity above 89 and 0 below -104.
template <class V>
typename V::D VectorPowCore(typename V::D x, typename V::D y) {
    using D = typename V::D;
    const D t = V::MulD(y, VectorLog<V>(x));
    D result = VectorExp<V>(t);
    result =
        V::SelectD(V::GtD(t, V::Set1D(89.0)),
                   V::Set1D(static_cast<double>(std::numeric_limits<float>::infinity())), result);
    return V::SelectD(V::LtD(t, V::Set1D(-104.0)), V::Set1D(0.0), result);
}

// DetPow of every lane.
template <class V>
typename V::F VectorPow(typename V::F x, typename V::F y) {
    using F = typename V::F;
    F result = V::FromHalves(VectorPowCore<V>(V::LowHalf(x), V::LowHalf(y)),
                             VectorPowCore<V>(V::HighHalf(x), V::HighHalf(y)));
    // The special cases, from the last the scalar routine tests to the first, so that the
    // first that applies wins.
    const F zero = V::Zero();
    const F one = V::Set1(1.0f);
    const F inf = V::Set1(std::numeric_limits<float>::infinity());
    const auto positiveY = V::Gt(y, zero);
    result = V::Select(V::Eq(V::Abs(x), inf), V::Select(positiveY, inf, zero), result);
    result = V::Select(V::Eq(x, zero), V::Select(positiveY, zero, inf), result);
    const auto invalid = V::Or(V::Or(V::Unordered(x), V::Unordered(y)), V::Lt(x, zero));
    result = V::Select(invalid, V::Set1(std::numeric_limits<float>::quiet_NaN()), result);
    return V::Select(V::Or(V::Eq(y, zero), V::Eq(x, one)), one, result);
}

}  // namespace

}  // namespace quivera
