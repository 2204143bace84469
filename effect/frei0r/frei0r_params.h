// The effect's parameters as a frei0r host sees them.
//
// frei0r knows doubles and bools in 0..1 and positions; the effect knows sliders with
// valid ranges, popups, check boxes, an angle and a point. This table names every
// parameter a frei0r host can set (by the effect's display name) and says how its frei0r
// value becomes the value the compositing host would hand the effect:
//
//   slider    double v -> low + v * (high - low), the slider's valid range
//   popup     double v -> choice 1 + round(v * (choices - 1)): 0 is the first, 1 the last
//   check box bool v   -> on when v >= 0.5
//   angle     double v -> v * 360 degrees
//   point     position (x, y) -> (x * frame width, y * frame height) pixels
//
// Values outside 0..1 count as the nearest end. Every parameter but the "Layer Mask"
// layer is offered (a frei0r filter has one input), so settings carry over from the
// compositing host and quivera-render unchanged; "Mask Mode" and "Clip Bounds" change
// nothing here, since there is no mask and a frei0r frame never grows.
#pragma once

#include <cstdint>

#include "effect/render/render_settings.h"

namespace quivera {

namespace frei0r {

enum class ParamKind { Slider, Popup, Checkbox, Angle, Point };

struct ParamEntry {
    const char* name;  // the effect's display name
    ParamKind kind;
    double low;           // slider: valid minimum; popup: 1
    double high;          // slider: valid maximum; popup: the number of choices
    double defaultValue;  // in the effect's units: value, choice (from 1), 0 or 1, degrees
    const char* explanation;
};

inline constexpr int kParamCount = 17;
extern const ParamEntry kParams[kParamCount];

// The frei0r value of one parameter (a point holds two).
struct ParamValue {
    double v = 0;
    double y = 0;  // points only
};

// Every parameter at its default, as frei0r values.
void DefaultValues(ParamValue (&values)[kParamCount]);

// A frei0r value in the effect's units, as in the table above.
double SliderValue(const ParamEntry& entry, double v);
int Choice(const ParamEntry& entry, double v);
bool Checked(double v);
double Degrees(double v);

// The renderer's settings for a frame of `width` x `height` pixels, converted the way the
// effect reads the compositing host's values (16.16 fixed point for the angle and the
// point, doubles narrowed to float, truncation for counts).
RenderSettings SettingsFrom(const ParamValue (&values)[kParamCount], std::int32_t width,
                            std::int32_t height);

}  // namespace frei0r

}  // namespace quivera
