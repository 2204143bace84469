/*
 * Converts between frei0r's 0..1 values and the effect's parameter table, kind by kind. Each
 * slider maps linearly onto its valid range, and each popup rounds onto its choices. A check box
 * switches at one half, the angle scales by 360, and the point scales by the frame size, clamped
 * to what 16.16 holds. DefaultValues inverts these mappings so that a fresh instance decodes to
 * each table default. SettingsFrom applies them to fill a host-style value array for the renderer.
 * Explanation texts are composed once and kept in a static array, so the pointers handed to the
 * host stay valid.
 */
#include "effect/frei0r/frei0r_params.h"

#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>

#include "effect/params/param_settings.h"

namespace quivera {

namespace frei0r {

namespace {

constexpr double kLargestPointCoordinate = 32767;  // what 16.16 fixed point holds

// Values outside 0..1 count as the nearest end, so 1.7 gives 1 and -0.2 gives 0. Every decoder
// below goes through this function.
double Clamp01(double v) {
    return v >= 0 ? (v <= 1 ? v : 1) : 0;  // NaN -> 0
}

std::int32_t PointCoordinate(double fraction, std::int32_t size) {
    // A fraction of 0.5 on a 1920-pixel frame gives 960 pixels. A fraction of 20 on a 4000-pixel
    // frame gives 80000, which is cut to 32767 before the fixed-point conversion.
    double pixels = fraction * size;
    if (!(pixels >= -kLargestPointCoordinate)) pixels = -kLargestPointCoordinate;  // NaN too
    if (pixels > kLargestPointCoordinate) pixels = kLargestPointCoordinate;
    return FixedFromDouble(pixels);
}

// Parameters that mean nothing to a frei0r filter, and why.
const char* WhyNoEffect(const ParamSpec& entry) {
    // A null result means the parameter does act on a frei0r frame. ComposeExplanation appends any
    // non-null reason to that parameter's text.
    switch (entry.id) {
        case kParamMaskMode:
            return "a frei0r filter has no mask layer";
        case kParamClipBounds:
            return "a frei0r frame never grows";
        default:
            return nullptr;
    }
}

std::string Number(double v) {
    char text[32];
    // "%g" prints at most six significant digits, so 2 prints as "2" and one third as "0.333333".
    // Any double formatted this way fits in 32 bytes.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Where choice k of n lies in 0..1: "0.5" when a short decimal says it exactly, "1/3"
// when not.
std::string ChoicePosition(int k, int n) {
    // With 3 choices, k = 2 reduces 2/2 to 1/1 and prints "1". With 4 choices, k = 1 stays 1/3,
    // which has no short decimal, so it prints as a fraction.
    const int common = std::gcd(k, n - 1);
    const int p = k / common, q = (n - 1) / common;
    // Stripping every factor of 2 and 5 leaves 1 only when q divides a power of ten, which is
    // exactly when p/q has a terminating decimal.
    int rest = q;
    while (rest % 2 == 0) rest /= 2;
    while (rest % 5 == 0) rest /= 5;
    if (rest == 1) return Number(static_cast<double>(p) / q);
    return std::to_string(p) + "/" + std::to_string(q);
}

std::string ComposeExplanation(const ParamSpec& entry) {
    std::string text;
    switch (entry.kind) {
        // The '|'-separated names are read one by one, and each is given its position. For
        // example, "Low|Mid|High" gives "Low (0), Mid (0.5) or High (1)".
        case ParamKind::Popup: {
            const int n = ChoiceCount(entry);
            std::string name;
            int k = 0;
            for (const char* c = entry.choices;; ++c) {
                if (*c != '|' && *c != '\0') {
                    name += *c;
                    continue;
                }
                // The last name is found by comparing k with n - 1, so the ChoiceCount value must
                // match the number of names in the string.
                if (k > 0) text += k == n - 1 ? " or " : ", ";
                text += name + " (" + ChoicePosition(k, n) + ")";
                name.clear();
                ++k;
                // The terminating '\0' closes the last name in the same way '|' closes the others,
                // so that name is written before the loop stops.
                if (*c == '\0') break;
            }
            break;
        }
        case ParamKind::FloatSlider: {
            const double low = entry.validMin, high = entry.validMax;
            text = entry.description;
            // The range is stated only when it differs from 0..1. A valid range of -100..100 adds
            // ": 0..1 is -100..100", followed by the unit if there is one.
            if (low != 0 || high != 1) {
                text += ": 0..1 is " + Number(low) + ".." + Number(high);
                if (*entry.unit) text += std::string(" ") + entry.unit;
            }
            // This applies only when zero lies strictly inside the range. For -100..100, -low /
            // (high - low) = 0.5, so the text notes that 0.5 gives the zeroMeans meaning.
            if (*entry.zeroMeans && low < 0 && high > 0)
                text += " (" + Number(-low / (high - low)) + " is " + entry.zeroMeans + ")";
            break;
        }
        case ParamKind::Angle:
            text = std::string(entry.description) + ": 0..1 is 0..360 " + entry.unit;
            break;
        case ParamKind::Point:
            text =
                std::string(entry.description) + ", as a fraction of the frame's width and height";
            break;
        default:
            text = entry.description;
            break;
    }
    // This check runs after every kind, so a parameter that has no effect is marked whatever its
    // type.
    if (const char* why = WhyNoEffect(entry))
        text += std::string("; ") + why + ", so this changes nothing";
    return text;
}

}  // namespace

// Popups, sliders and the angle all travel as frei0r doubles; only check boxes and the point get
// their own frei0r types.
Frei0rType TypeOf(const ParamSpec& entry) {
    switch (entry.kind) {
        case ParamKind::Checkbox:
            return Frei0rType::Bool;
        case ParamKind::Point:
            return Frei0rType::Position;
        default:
            return Frei0rType::Double;
    }
}

const char* Explanation(int index) {
    // Composed once, on first use from any thread; the host keeps the pointers.
    static const std::array<std::string, kOfferedCount> texts = [] {
        std::array<std::string, kOfferedCount> composed;
        for (int i = 0; i < kOfferedCount; ++i) composed[i] = ComposeExplanation(*kOffered[i]);
        return composed;
    }();
    // An index outside 0..kOfferedCount-1 yields an empty string rather than null, so a host never
    // receives a null explanation.
    return index >= 0 && index < kOfferedCount ? texts[index].c_str() : "";
}

void DefaultValues(Frei0rValues& values) {
    for (int i = 0; i < kOfferedCount; ++i) {
        const ParamSpec& entry = *kOffered[i];
        const double low = entry.validMin, high = entry.validMax, value = entry.defaultValue;
        Frei0rValue& v = values[i];
        // Resetting first leaves y at 0 for every kind. It also leaves the point at (0, 0),
        // because the default case writes nothing.
        v = Frei0rValue{};
        switch (entry.kind) {
            case ParamKind::FloatSlider:
                // Hosts keep our values as text with six significant digits (MLT's "%g"):
                // the plain inverse of Noise Complexity's 3 comes back as 2.999998, which
                // the renderer truncates to 2 octaves. A count's default sits inside its
                // whole number instead, where those digits cannot move it out.
                v.v = IsCount(entry) ? value / high : (value - low) / (high - low);
                break;
            case ParamKind::Popup:
                // Choices count from 1. A default of 2 among 3 choices gives (2 - 1) / 2 = 0.5,
                // which Choice rounds back to 2.
                v.v = (value - 1) / (ChoiceCount(entry) - 1);
                break;
            case ParamKind::Checkbox:
                v.v = value;
                break;
            case ParamKind::Angle:
                // A default of 90 degrees gives 0.25, which Degrees turns back into 90.
                v.v = value / 360;
                break;
            default:
                break;  // the point: the frame's top-left corner
        }
    }
}

bool IsCount(const ParamSpec& entry) {
    // This is decided by parameter id alone, not by the slider's range.
    return entry.id == kParamNoiseScale || entry.id == kParamNoiseComplexity;
}

double SliderValue(const ParamSpec& entry, double v) {
    const double low = entry.validMin, high = entry.validMax;
    // With a valid range of -1..3, v = 0.5 gives -1 + 0.5 * 4 = 1.
    return low + Clamp01(v) * (high - low);
}

int Choice(const ParamSpec& entry, double v) {
    // Adding 0.5 and flooring rounds to the nearest choice. With 3 choices, v = 0.74 gives
    // floor(1.98) = 1, which is choice 2, while v = 0.76 gives floor(2.02) = 2, which is choice 3.
    return 1 + static_cast<int>(std::floor(Clamp01(v) * (ChoiceCount(entry) - 1) + 0.5));
}

bool Checked(double v) {
    // NaN compares false here, so it leaves the box off.
    return v >= 0.5;
}

double Degrees(double v) {
    return Clamp01(v) * 360;
}

RenderSettings SettingsFrom(const Frei0rValues& values, std::int32_t width, std::int32_t height) {
    // Entries that frei0r does not offer, such as groups and the mask layer, are never written and
    // keep their zero-initialised values.
    ParamValues host{};
    for (int i = 0; i < kOfferedCount; ++i) {
        const ParamSpec& entry = *kOffered[i];
        const Frei0rValue& v = values[i];
        // Values are indexed by table id, not by frei0r index, so RenderSettingsFrom sees the same
        // layout as the compositing host's values.
        ParamValue& value = host[entry.id];
        switch (entry.kind) {
            case ParamKind::FloatSlider:
                value.number = SliderValue(entry, v.v);
                break;
            case ParamKind::Popup:
                value.integer = Choice(entry, v.v);
                break;
            case ParamKind::Checkbox:
                value.integer = Checked(v.v) ? 1 : 0;
                break;
            case ParamKind::Angle:
                value.fixedX = FixedFromDouble(Degrees(v.v));
                break;
            case ParamKind::Point:
                // Each axis is scaled by its own frame dimension and clamped on its own.
                value.fixedX = PointCoordinate(v.v, width);
                value.fixedY = PointCoordinate(v.y, height);
                break;
            default:
                break;
        }
    }
    return RenderSettingsFrom(host);
}

}  // namespace frei0r

}  // namespace quivera
