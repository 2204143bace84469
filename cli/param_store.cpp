/*
 * Holds the effect's parameter definitions, with the input layer at index 0, and the values the
 * command line gives them. Reset seeds the input layer and Add then appends each definition at the
 * next index. SetFromText parses text into either a fixed value or a list of keyframes kept beside
 * the definitions. ValueAt gives a definition as it stands at a time, interpolating between
 * keyframes, and Listing prints every definition.
 */
#include "cli/param_store.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quivera {

namespace {

const char* KindName(A_long type) {
    switch (type) {
        case PF_Param_LAYER:
            return "layer";
        case PF_Param_ANGLE:
            return "angle";
        case PF_Param_CHECKBOX:
            return "checkbox";
        case PF_Param_POINT:
            return "point";
        case PF_Param_POPUP:
            return "popup";
        case PF_Param_FLOAT_SLIDER:
            return "float-slider";
        case PF_Param_GROUP_START:
            return "group-start";
        case PF_Param_GROUP_END:
            return "group-end";
        default:
            return "unknown";
    }
}

// 0x%X of the value taken as unsigned: -1 prints 0xFFFFFFFF, which with its NUL fits the 16 bytes.
std::string Hex(A_long v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(v));
    return buffer;
}

// The division reads 16 fraction bits: 98304 / 65536 prints as 1.5.
std::string FormatFixed(PF_Fixed v) {
    return FormatFloat(static_cast<float>(v / 65536.0));
}

// from_chars takes no leading '+' and no spaces, so leading spaces and one '+' are stepped over
// first; trailing text, even a space, and "inf" or "nan" are refused.
bool ParseNumber(const std::string& text, double& value) {
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    if (begin < end && *begin == '+') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Rounds to 16 fraction bits: 1.5 becomes 98304. A scaled value past 2147483647, about 32768 in
// units, is refused; the negated test also refuses NaN.
bool ToFixed(double v, PF_Fixed& fixed) {
    const double scaled = std::round(v * 65536.0);
    if (!(std::fabs(scaled) <= 2147483647.0)) return false;
    fixed = static_cast<PF_Fixed>(scaled);
    return true;
}

// Always returns at least one part: "" gives one empty part, "a,,b" three, and a trailing
// separator an empty last part.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

}  // namespace

std::string FormatFloat(float v) {
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back as the same float, so 0.1f
    // prints as "0.1".
    const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

// Index 0 is always the input layer the store supplies itself, zeroed and defaulting to the layer
// the effect sits on; the effect's own parameters follow from index 1.
void ParamStore::Reset() {
    defs_.clear();
    choices_.clear();
    PF_ParamDef input;
    std::memset(&input, 0, sizeof input);
    input.param_type = PF_Param_LAYER;
    std::strcpy(input.name, "input layer");
    input.u.ld.dephault = PF_LayerDefault_MYSELF;
    defs_.push_back(input);
}

PF_Err ParamStore::Add(A_long index, const PF_ParamDef& def) {
    // The effect appends with index -1, or names the next index.
    if (index != -1 && index != Count()) return PF_Err_INVALID_INDEX;
    // The name is cut at its last byte so an unterminated name from the effect cannot run past it.
    PF_ParamDef copy = def;
    copy.name[sizeof copy.name - 1] = '\0';
    if (copy.param_type == PF_Param_POPUP) {
        // The popup's choice text is copied into the store and the copy points at it, so the
        // definition no longer rests on the effect's buffer; a null list is stored as empty.
        choices_.emplace_back(def.u.pd.u.namesptr ? def.u.pd.u.namesptr : "");
        copy.u.pd.u.namesptr = choices_.back().c_str();
    } else if (copy.param_type == PF_Param_CHECKBOX) {
        copy.u.bd.u.nameptr = "";
    }
    defs_.push_back(copy);
    return PF_Err_NONE;
}

const PF_ParamDef* ParamStore::At(A_long index) const {
    return index >= 0 && index < Count() ? &defs_[static_cast<std::size_t>(index)] : nullptr;
}

PF_ParamDef* ParamStore::At(A_long index) {
    return index >= 0 && index < Count() ? &defs_[static_cast<std::size_t>(index)] : nullptr;
}

A_long ParamStore::Find(const std::string& displayName) const {
    // Starts at 1, so the input layer cannot be set by name; names match exactly, and the first of
    // two equal names wins.
    for (A_long i = 1; i < Count(); ++i)
        if (displayName == defs_[static_cast<std::size_t>(i)].name) return i;
    return -1;
}

bool ParamStore::ParseValue(const PF_ParamDef& def, const std::string& text,
                            PF_ParamDefUnion& value, std::string& error) const {
    const std::string quoted = std::string("'") + def.name + "'";
    double number = 0;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER: {
            const auto& fs = def.u.fs_d;
            if (!ParseNumber(text, number) || number < fs.valid_min || number > fs.valid_max) {
                error = quoted + " takes a number from " + FormatFloat(fs.valid_min) + " to " +
                        FormatFloat(fs.valid_max) + ", not '" + text + "'";
                return false;
            }
            value.fs_d.value = number;
            return true;
        }
        case PF_Param_ANGLE: {
            PF_Fixed fixed = 0;
            if (!ParseNumber(text, number) || !ToFixed(number, fixed)) {
                error = quoted + " takes an angle in degrees, not '" + text + "'";
                return false;
            }
            value.ad.value = fixed;
            return true;
        }
        case PF_Param_POINT: {
            const auto parts = Split(text, ',');
            double x = 0, y = 0;
            PF_Fixed fx = 0, fy = 0;
            // Exactly one comma: "10,20" is x 10 and y 20; each coordinate must also fit the
            // fixed-point range and stay within 32767 pixels either way.
            if (parts.size() != 2 || !ParseNumber(parts[0], x) || !ParseNumber(parts[1], y) ||
                !ToFixed(x, fx) || !ToFixed(y, fy) || std::fabs(x) > 32767 ||
                std::fabs(y) > 32767) {
                error = quoted + " takes a point x,y in pixels (each -32767 to 32767), not '" +
                        text + "'";
                return false;
            }
            value.td.x_value = fx;
            value.td.y_value = fy;
            return true;
        }
        case PF_Param_CHECKBOX:
            if (text != "on" && text != "off") {
                error = quoted + " takes on or off, not '" + text + "'";
                return false;
            }
            value.bd.value = text == "on" ? 1 : 0;
            return true;
        case PF_Param_POPUP: {
            // Choices are split on '|', so for "Low|High" both "High" and "2" give 2; the stored
            // value counts from 1.
            const auto choices = Split(def.u.pd.u.namesptr ? def.u.pd.u.namesptr : "", '|');
            for (std::size_t i = 0; i < choices.size(); ++i) {
                if (text == choices[i] || text == std::to_string(i + 1)) {
                    value.pd.value = static_cast<A_long>(i + 1);
                    return true;
                }
            }
            error = quoted + " takes one of " + def.u.pd.u.namesptr + " (or its number from 1 to " +
                    std::to_string(choices.size()) + "), not '" + text + "'";
            return false;
        }
        case PF_Param_LAYER:
            error = quoted + " is a layer: give it with --mask IMAGE";
            return false;
        default:
            error = quoted + " holds no value";
            return false;
    }
}

bool ParamStore::SetFromText(const std::string& displayName, const std::string& text,
                             std::string& error) {
    const A_long index = displayName.empty() ? -1 : Find(displayName);
    if (index < 0) {
        error = "unknown parameter '" + displayName + "' (see --list-params)";
        return false;
    }
    PF_ParamDef& def = defs_[static_cast<std::size_t>(index)];
    // Text without '@' is one value for every time, and drops any keyframes set before for this
    // parameter.
    if (text.find('@') == std::string::npos) {
        // Parsed into a copy so a refused value leaves the definition as it was.
        PF_ParamDefUnion value = def.u;
        if (!ParseValue(def, text, value, error)) return false;
        def.u = value;
        animations_.erase(index);
        return true;
    }

    // Keyframes: the text between two "@SECONDS" is one value, commas and all (a point
    // holds one itself).
    std::vector<Keyframe> keyframes;
    std::string pending;
    // Parts without '@' are kept with their comma restored until a part holding '@' completes the
    // value: for a point, "10,20@0,30,40@1" gives "10,20" at 0 s and "30,40" at 1 s.
    for (const std::string& part : Split(text, ',')) {
        const auto at = part.find('@');
        if (at == std::string::npos) {
            pending += part + ",";
            continue;
        }
        const std::string valueText = pending + part.substr(0, at);
        const std::string timeText = part.substr(at + 1);
        pending.clear();
        // Starts from the current value so fields the parser does not set keep theirs.
        Keyframe keyframe{0, def.u};
        if (!ParseNumber(timeText, keyframe.seconds)) {
            error = "'" + displayName + "': a keyframe's time is seconds, not '" + timeText +
                    "' (VALUE@SECONDS,...)";
            return false;
        }
        if (!keyframes.empty() && keyframe.seconds <= keyframes.back().seconds) {
            error = "'" + displayName + "': keyframe times must increase, " + timeText +
                    " follows " + FormatFloat(static_cast<float>(keyframes.back().seconds));
            return false;
        }
        if (!ParseValue(def, valueText, keyframe.value, error)) return false;
        keyframes.push_back(keyframe);
    }
    // Text left after the last time, as in "1@0,2", is a value with no time.
    if (!pending.empty()) {
        error = "'" + displayName + "': every keyframe is VALUE@SECONDS, not '" + text + "'";
        return false;
    }
    // Nothing was changed until every keyframe had parsed; the first keyframe also becomes the
    // definition's plain value.
    def.u = keyframes.front().value;
    animations_[index] = std::move(keyframes);
    return true;
}

bool ParamStore::ValueAt(A_long index, A_long time, A_u_long timeScale, PF_ParamDef& def) const {
    const PF_ParamDef* set = At(index);
    if (!set) return false;
    def = *set;
    const auto animation = animations_.find(index);
    if (animation == animations_.end()) return true;
    const std::vector<Keyframe>& keys = animation->second;
    // A zero time scale is read as time 0 rather than divided by.
    const double seconds = timeScale ? static_cast<double>(time) / timeScale : 0.0;
    // The last keyframe at or before the time, or the first one; the next one, if any.
    std::size_t k = 0;
    while (k + 1 < keys.size() && keys[k + 1].seconds <= seconds) ++k;
    // Before the first keyframe the first one holds, at or after the last the last one holds; only
    // strictly between two keyframes is the value mixed.
    def.u = keys[k].value;
    if (k + 1 == keys.size() || seconds <= keys[k].seconds) return true;
    const PF_ParamDefUnion& a = keys[k].value;
    const PF_ParamDefUnion& b = keys[k + 1].value;
    // In halves: keyframes near the largest double have a span beyond it. Halving is exact.
    const double f =
        (seconds / 2 - keys[k].seconds / 2) / (keys[k + 1].seconds / 2 - keys[k].seconds / 2);
    // Linear mix: keyframes 10 at 0 s and 20 at 2 s give f = (0.25 - 0) / (1 - 0) = 0.25 at 0.5 s,
    // so 12.5.
    auto mix = [f](double from, double to) { return (1 - f) * from + f * to; };
    auto mixFixed = [&](PF_Fixed from, PF_Fixed to) {
        // Fixed values are mixed as doubles and rounded to the nearest unit.
        return static_cast<PF_Fixed>(std::lround(mix(from, to)));
    };
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            def.u.fs_d.value = mix(a.fs_d.value, b.fs_d.value);
            break;
        case PF_Param_ANGLE:
            def.u.ad.value = mixFixed(a.ad.value, b.ad.value);
            break;
        case PF_Param_POINT:
            def.u.td.x_value = mixFixed(a.td.x_value, b.td.x_value);
            def.u.td.y_value = mixFixed(a.td.y_value, b.td.y_value);
            break;
        default:
            break;  // popups and check boxes step
    }
    return true;
}

std::string ParamStore::Listing(A_long numParams) const {
    std::string out;
    for (A_long i = 0; i < Count(); ++i) {
        const PF_ParamDef& d = defs_[static_cast<std::size_t>(i)];
        // The id is "-" for index 0, the store's own input layer, which the effect did not define.
        std::string line = "index=" + std::to_string(i) +
                           " id=" + (i == 0 ? std::string("-") : std::to_string(d.uu.id)) +
                           " name=\"" + d.name + "\" kind=" + KindName(d.param_type);
        switch (d.param_type) {
            case PF_Param_FLOAT_SLIDER:
                line += " valid=" + FormatFloat(d.u.fs_d.valid_min) + ".." +
                        FormatFloat(d.u.fs_d.valid_max) +
                        " slider=" + FormatFloat(d.u.fs_d.slider_min) + ".." +
                        FormatFloat(d.u.fs_d.slider_max) +
                        " default=" + FormatFloat(d.u.fs_d.dephault) +
                        " precision=" + std::to_string(d.u.fs_d.precision) +
                        " display_flags=" + Hex(d.u.fs_d.display_flags);
                break;
            case PF_Param_POPUP:
                line += " valid=1.." + std::to_string(d.u.pd.num_choices) +
                        " default=" + std::to_string(d.u.pd.dephault) + " choices=\"" +
                        (d.u.pd.u.namesptr ? d.u.pd.u.namesptr : "") + "\"";
                break;
            case PF_Param_CHECKBOX:
                line += std::string(" default=") + (d.u.bd.dephault ? "on" : "off");
                break;
            case PF_Param_POINT:
                line += " default=" + FormatFixed(d.u.td.x_dephault) + "," +
                        FormatFixed(d.u.td.y_dephault) +
                        " restrict_bounds=" + (d.u.td.restrict_bounds ? "yes" : "no");
                break;
            case PF_Param_ANGLE:
                line += " default=" + FormatFixed(d.u.ad.dephault);
                break;
            case PF_Param_LAYER:
                line += std::string(" default=") +
                        (d.u.ld.dephault == PF_LayerDefault_NONE ? "none" : "this layer");
                break;
            default:
                break;
        }
        line += " flags=" + Hex(d.flags) + " ui_flags=" + Hex(d.ui_flags) + "\n";
        out += line;
    }
    // numParams comes from the caller, not from the store's own count.
    out += "num_params=" + std::to_string(numParams) + "\n";
    return out;
}

}  // namespace quivera
