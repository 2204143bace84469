// A parameter's value with keyframes, as --param sets it: the first byte chooses the
// parameter, the text up to the next zero byte is its value, and the bytes after it are
// times to check it out at. An accepted value must be accepted again the same way, and
// the value at any time must be finite and lie between the keyframes' values (sliders
// and angles interpolate, popups and check boxes step).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/param_store.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_effect.h"

namespace quivera {

namespace {

[[noreturn]] void Fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "keyframes_fuzz: %s ('%s')\n", what, text.c_str());
    std::abort();
}

// The value a check-out gives, as one number per component.
void Components(const PF_ParamDef& def, double value[2]) {
    value[1] = 0;
    switch (def.param_type) {
        case PF_Param_FLOAT_SLIDER:
            value[0] = def.u.fs_d.value;
            break;
        case PF_Param_ANGLE:
            value[0] = def.u.ad.value;
            break;
        case PF_Param_POINT:
            value[0] = def.u.td.x_value;
            value[1] = def.u.td.y_value;
            break;
        case PF_Param_POPUP:
            value[0] = def.u.pd.value;
            break;
        case PF_Param_CHECKBOX:
            value[0] = def.u.bd.value;
            break;
        default:
            value[0] = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // A store of its own for each input, declared as the effect declares it.
    ParamStore store;
    const ParamStore& declared = FuzzedEffectHost().Params();
    store.Reset();
    for (A_long i = 1; i < declared.Count(); ++i) store.Add(-1, *declared.At(i));
    const A_long index = 1 + data[0] % (store.Count() - 1);
    const std::string name = store.At(index)->name;

    const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + 1, 0, size - 1));
    const std::size_t length = end ? static_cast<std::size_t>(end - data) - 1 : size - 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), length);
    std::string error;
    if (!store.SetFromText(name, text, error)) {
        if (error.empty()) Fail("refused without a reason", text);
        return 0;
    }
    // The bounds: every keyframe's value (a value set alone is its own keyframe).
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    // Each keyframe's value, set alone in a store of its own (the text between two
    // "@SECONDS" is one value, commas and all).
    std::vector<std::string> values;
    if (text.find('@') == std::string::npos) {
        values.push_back(text);
    } else {
        std::string pending;
        for (std::size_t from = 0; from <= text.size();) {
            std::size_t comma = text.find(',', from);
            if (comma == std::string::npos) comma = text.size();
            const std::string piece = text.substr(from, comma - from);
            from = comma + 1;
            const auto at = piece.find('@');
            if (at == std::string::npos) {
                pending += piece + ",";
                continue;
            }
            values.push_back(pending + piece.substr(0, at));
            pending.clear();
        }
    }
    for (const std::string& value : values) {
        ParamStore one;
        one.Reset();
        for (A_long i = 1; i < declared.Count(); ++i) one.Add(-1, *declared.At(i));
        if (!one.SetFromText(name, value, error)) Fail("a keyframe's value refused alone", text);
        PF_ParamDef def;
        one.ValueAt(index, 0, 1, def);
        double v[2];
        Components(def, v);
        for (int c = 0; c < 2; ++c) {
            low[c] = std::min(low[c], v[c]);
            high[c] = std::max(high[c], v[c]);
        }
    }
    FuzzBytes times(data + 1 + length, size - 1 - length);
    times.U8();  // the zero
    for (int k = 0; k < 4; ++k) {
        const A_long time = times.I32();
        const A_u_long scale = 1 + times.U16();
        PF_ParamDef def;
        if (!store.ValueAt(index, time, scale, def)) Fail("no value at a time", text);
        double v[2];
        Components(def, v);
        // Fixed-point values round to the nearest step; doubles only by their last bits.
        const bool fixed = def.param_type == PF_Param_ANGLE || def.param_type == PF_Param_POINT;
        for (int c = 0; c < 2; ++c) {
            const double slack =
                fixed ? 1 : 1e-9 * (1 + std::max(std::fabs(low[c]), std::fabs(high[c])));
            if (!std::isfinite(v[c]) || v[c] < low[c] - slack || v[c] > high[c] + slack)
                Fail("a value outside its keyframes' values", text);
        }
    }
    return 0;
}

}  // namespace quivera
