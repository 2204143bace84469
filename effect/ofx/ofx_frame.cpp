#include "effect/ofx/ofx_frame.h"

#include <climits>
#include <cmath>
#include <initializer_list>

namespace quivera::ofx {

namespace {

// Coordinates beyond this many pixels are no frame's: hosts flag infinite regions with
// INT_MIN and INT_MAX, and a frame this large could not be allocated anyway.
constexpr double kLargestCoordinate = 1 << 28;

bool IsPositive(double v) {
    return v > 0 && std::isfinite(v);
}

std::int32_t ClampToInt(double v) {
    if (!(v > -kLargestCoordinate)) return -static_cast<std::int32_t>(kLargestCoordinate);
    if (!(v < kLargestCoordinate)) return static_cast<std::int32_t>(kLargestCoordinate);
    return static_cast<std::int32_t>(v);
}

// The whole number n with scale = 1 / n, or 0 when the scale is no such inverse.
std::int64_t InverseInteger(double scale) {
    if (!IsPositive(scale) || scale > 1) return scale == 1 ? 1 : 0;
    const double inverse = 1.0 / scale;
    const double n = std::round(inverse);
    return std::fabs(inverse - n) <= 1e-9 * n && n < 1e9 ? static_cast<std::int64_t>(n) : 0;
}

}  // namespace

RectI PixelRect(const RectD& canonical, PointD renderScale, double pixelAspect) {
    const double sx = (IsPositive(renderScale.x) ? renderScale.x : 1) /
                      (IsPositive(pixelAspect) ? pixelAspect : 1);
    const double sy = IsPositive(renderScale.y) ? renderScale.y : 1;
    // Within a millionth of a pixel a coordinate is taken as whole: a canonical rectangle
    // computed from whole pixels must come back as those pixels.
    auto down = [](double v) { return ClampToInt(std::floor(v + 1e-6)); };
    auto up = [](double v) { return ClampToInt(std::ceil(v - 1e-6)); };
    RectI r{down(canonical.x1 * sx), down(canonical.y1 * sy), up(canonical.x2 * sx),
            up(canonical.y2 * sy)};
    if (!(r.x1 < r.x2 && r.y1 < r.y2)) r = RectI{0, 0, 0, 0};
    return r;
}

std::int32_t IntegerDivisor(double renderScale) {
    const float inverse = DownsampleDivisor(renderScale);
    if (!(inverse >= 1.0f)) return 1;
    if (inverse >= 1073741824.0f) return 1073741824;
    return static_cast<std::int32_t>(inverse);
}

float DownsampleDivisor(double renderScale) {
    if (!IsPositive(renderScale)) return 1.0f;
    return static_cast<float>(1.0 / renderScale);
}

Growth OutputGrowth(float distortionAmount, bool clipBounds, PointD renderScale) {
    if (clipBounds) return {};
    const float grow = distortionAmount * 1.5f;
    // The slider bounds the amount to 0..100; anything else grows nothing.
    if (!(grow >= 0.0f && grow <= 1e6f)) return {};
    const auto pixels = static_cast<std::int32_t>(grow);
    return {pixels / IntegerDivisor(renderScale.x), pixels / IntegerDivisor(renderScale.y)};
}

RectD GrownRegion(const RectD& source, Growth growth, PointD renderScale, double pixelAspect) {
    const double par = IsPositive(pixelAspect) ? pixelAspect : 1;
    const double dx = growth.x * par / (IsPositive(renderScale.x) ? renderScale.x : 1);
    const double dy = growth.y / (IsPositive(renderScale.y) ? renderScale.y : 1);
    return RectD{source.x1 - dx, source.y1 - dy, source.x2 + dx, source.y2 + dy};
}

RectI Grown(const RectI& rect, Growth growth) {
    return RectI{rect.x1 - growth.x, rect.y1 - growth.y, rect.x2 + growth.x, rect.y2 + growth.y};
}

bool IsUsableRegion(const RectD& region) {
    for (double v : {region.x1, region.y1, region.x2, region.y2})
        if (!(std::fabs(v) < kLargestCoordinate)) return false;
    return region.x1 < region.x2 && region.y1 < region.y2;
}

float SecondsAt(Time time, Time start, double frameRate) {
    const double rate = IsPositive(frameRate) && frameRate <= 1000 ? frameRate : 24;
    const double frames = std::isfinite(time - start) ? time - start : 0;
    // The host's time units: a whole rate counts hundredths of a frame (rate * 100 units a
    // second, 100 a frame), a rate of the form n / 1001, n / 100 or n / 1000 counts
    // 1/n second units, the rate's denominator of them a frame.
    std::int64_t unitsPerSecond = 0, unitsPerFrame = 0;
    for (std::int64_t denominator : {1, 1001, 100, 1000}) {
        const double n = std::round(rate * static_cast<double>(denominator));
        if (std::fabs(rate * static_cast<double>(denominator) - n) <= 1e-6 * denominator) {
            unitsPerSecond = static_cast<std::int64_t>(n);
            unitsPerFrame = denominator;
            if (denominator == 1) {
                unitsPerSecond *= 100;
                unitsPerFrame = 100;
            }
            break;
        }
    }
    if (unitsPerSecond > 0 && frames == std::floor(frames) && std::fabs(frames) < 1e12) {
        const auto units = static_cast<std::int64_t>(frames) * unitsPerFrame;
        return static_cast<float>(units) / static_cast<float>(unitsPerSecond);
    }
    return static_cast<float>(frames / rate);
}

PointD LayerPosition(PointD canonical, const RectD& layer, double pixelAspect) {
    const double par = IsPositive(pixelAspect) ? pixelAspect : 1;
    return PointD{(canonical.x - layer.x1) / par, layer.y2 - canonical.y};
}

std::int32_t ScaleFixed(std::int32_t fixed, double renderScale) {
    if (const std::int64_t n = InverseInteger(renderScale)) {
        return static_cast<std::int32_t>(std::int64_t{fixed} / n);
    }
    if (!IsPositive(renderScale)) return fixed;
    const double scaled = std::trunc(static_cast<double>(fixed) * renderScale);
    if (!(std::fabs(scaled) <= INT_MAX)) return fixed < 0 ? INT_MIN : INT_MAX;
    return static_cast<std::int32_t>(scaled);
}

}  // namespace quivera::ofx
