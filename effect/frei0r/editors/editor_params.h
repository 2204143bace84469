// How video editors built on MLT (Kdenlive, Shotcut) show the frei0r filter's parameters.
//
// MLT stores a frei0r parameter under its number ("0".."16") as the frei0r value, 0..1;
// an editor's description turns that into a control in the effect's own units. Both
// editors write the same frei0r value for a shown value (Frei0rValue), so a project moves
// between them, melt renders it, and the renderer receives what the control shows:
//
//   value     v = (shown - low) / (high - low), the inverse of the frei0r shell's mapping
//   count     v = shown / high, for the parameters the renderer truncates to a whole
//             number (low is 0 or 1): low + v * (high - low) then lies in
//             [shown, shown + 1), so truncation gives the shown count even after the
//             value went through a project file's six significant digits, which turn
//             (3 - 1) / 9 into 0.222222 and so Noise Complexity 3 into 2
//   choice    v = (choice - 1) / (choices - 1), the middle of the frei0r shell's band
//   check box 0 or 1
//
// Parameters that do nothing in an MLT filter are not shown (Hidden, with the reason).
#pragma once

#include <string>
#include <vector>

namespace quivera::frei0r::editors {

enum class Control { Hidden, Slider, Choice, Checkbox };

struct EditorParam {
    int index;         // the frei0r parameter number: the property's name in MLT projects
    std::string name;  // the effect's display name
    Control control;
    std::string hiddenBecause;  // Hidden: why an editor does not show it

    // Slider: the frei0r mapping's range (the effect's valid range), the range the
    // control offers (the effect's slider range), decimals shown, and the unit.
    double low = 0;
    double high = 1;
    double sliderLow = 0;
    double sliderHigh = 1;
    int decimals = 0;
    bool count = false;  // the renderer truncates it to a whole number
    std::string unit;    // "px", "°" or ""

    // In the effect's units: slider value, choice index from 0, or 0/1 for a check box.
    double defaultValue = 0;
    std::vector<std::string> choices;  // Choice

    std::string description;  // one line for a tooltip
};

// Every frei0r parameter of the module, in frei0r order.
std::vector<EditorParam> EditorParams();

// The frei0r value an editor writes for a shown value (slider value, choice index, 0/1).
double Frei0rValue(const EditorParam& param, double shown);

// Kdenlive shows factor * v and has no offset: a range that starts at 0 (or a count that
// starts at 1) is shown in the effect's units; a range below 0 is shown shifted by -low,
// and its name says so.
struct KdenliveScale {
    double factor;
    double shift;  // shown by Kdenlive = effect value + shift
};
KdenliveScale KdenliveScaleOf(const EditorParam& param);

}  // namespace quivera::frei0r::editors
