// The effect's parameters as a frei0r host sees them, derived from the one parameter
// table (effect/params/param_table.h).
//
// frei0r knows doubles and bools in 0..1 and positions; the effect knows sliders with
// valid ranges, popups, check boxes, an angle and a point. Every parameter of the table
// that carries a value is offered, in the table's order, under its display name (groups
// and the "Layer Mask" layer are not: a frei0r filter has one input), and its frei0r
// value becomes the value the compositing host would hand the effect:
//
//   slider    double v -> low + v * (high - low), the slider's valid range
//   popup     double v -> choice 1 + round(v * (choices - 1)): 0 is the first, 1 the last
//   check box bool v   -> on when v >= 0.5
//   angle     double v -> v * 360 degrees
//   point     position (x, y) -> (x * frame width, y * frame height) pixels
//
// Values outside 0..1 count as the nearest end. So settings carry over from the
// compositing host and quivera-render unchanged; "Mask Mode" and "Clip Bounds" change
// nothing here, since there is no mask and a frei0r frame never grows.
#pragma once

#include <array>
#include <cstdint>

#include "effect/params/param_table.h"
#include "effect/render/render_settings.h"

namespace quivera {

namespace frei0r {

namespace detail {
constexpr int CountOffered() {
    int count = 0;
    for (const ParamSpec& p : kParamTable) count += CarriesValue(p);
    return count;
}
}  // namespace detail

inline constexpr int kOfferedCount = detail::CountOffered();

// The table entry of each frei0r parameter, in frei0r's order.
inline constexpr std::array<const ParamSpec*, kOfferedCount> kOffered = [] {
    std::array<const ParamSpec*, kOfferedCount> offered{};
    int next = 0;
    for (const ParamSpec& p : kParamTable)
        if (CarriesValue(p)) offered[next++] = &p;
    return offered;
}();

enum class Frei0rType { Double, Bool, Position };
Frei0rType TypeOf(const ParamSpec& entry);

// The text a frei0r host shows beside the parameter: what it does and how 0..1 maps onto
// the effect's value. Lives as long as the module.
const char* Explanation(int index);

// The frei0r value of one parameter (a point holds two).
struct Frei0rValue {
    double v = 0;
    double y = 0;  // points only
};
using Frei0rValues = std::array<Frei0rValue, kOfferedCount>;

// Every parameter at its default, as frei0r values.
void DefaultValues(Frei0rValues& values);

// A frei0r value in the effect's units, as in the table above.
double SliderValue(const ParamSpec& entry, double v);

// Whether the renderer truncates the slider's value to a whole number (a count: starts at
// 0 or 1, and its value v = count / high lies inside [count, count + 1)).
bool IsCount(const ParamSpec& entry);
int Choice(const ParamSpec& entry, double v);
bool Checked(double v);
double Degrees(double v);

// The renderer's settings for a frame of `width` x `height` pixels, through the same
// conversion as the compositing host's values (16.16 fixed point for the angle and the
// point, doubles narrowed to float, truncation for counts).
RenderSettings SettingsFrom(const Frei0rValues& values, std::int32_t width, std::int32_t height);

}  // namespace frei0r

}  // namespace quivera
