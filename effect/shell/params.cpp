/*
 * Declares the effect's parameters to the host in kParamTable order and reads their values back by
 * identifier. Declare appends each definition, raises the host's parameter count by one and
 * records that count in ParamIndexMap as the identifier's host index. ParamsSetup zeroes the count
 * first, so the first declared parameter gets index 1 and the input layer keeps 0. Readers turn
 * identifiers into indices through ParamIndex and check each value out at the current time.
 */
#include "effect/shell/params.h"

#include <cstring>

#include "effect/shell/ae/host_layer.h"

namespace quivera {

// Host index per identifier; identifiers never declared map to 0.
std::vector<std::uint32_t> ParamIndexMap;
// Owns popup choice text; a deque keeps earlier strings in place as more are appended, so pointers
// handed to the host stay valid.
std::deque<std::string> PopupChoiceStore;

namespace {

// The host layer gives every group start and the angle the start-collapsed flag, and
// nothing else: the table must say the same.
constexpr bool CollapsedAsTheHostLayerDeclares() {
    for (const ParamSpec& p : kParamTable) {
        const bool collapses = p.kind == ParamKind::GroupStart || p.kind == ParamKind::Angle;
        if (p.startsCollapsed != collapses) return false;
    }
    return true;
}
static_assert(CollapsedAsTheHostLayerDeclares(), "group starts and the angle start collapsed");

// Appends the definition to the host's list and records the index it received.
void Declare(CommandContext& ctx, PF_ParamDef& def, A_long id, const char* name) {
    if (name) ae::CopyParamName(ctx, def, name);
    ae::SetParamId(def, id);
    ae::AddParam(ctx, def);  // the host's answer is not examined
    // Grows to hold the identifier, filling gaps with 0, so the map's size is one past the largest
    // identifier declared.
    if (ParamIndexMap.size() < static_cast<std::size_t>(id) + 1) ParamIndexMap.resize(id + 1, 0);
    // Count after appending: with two parameters already declared, the next one gets index 3.
    const A_long index = ae::NumParams(ctx) + 1;
    ae::SetNumParams(ctx, index);
    // Render threads may be reading the map: store only what changes, which a repeated
    // setup never does.
    if (ParamIndexMap[id] != static_cast<std::uint32_t>(index))
        ParamIndexMap[id] = static_cast<std::uint32_t>(index);
}

}  // namespace

void AddFloatSlider(CommandContext& ctx, A_long id, const char* name, float validMin,
                    float validMax, float defaultValue, A_short precision, float sliderFraction) {
    const float sliderMin = SliderMin(validMin, sliderFraction);
    const float sliderMax = SliderMax(validMax, sliderFraction);
    PF_ParamDef def =
        ae::FloatSliderDef(validMin, validMax, sliderMin, sliderMax, defaultValue, precision);
    Declare(ctx, def, id, name);
}

void AddPopup(CommandContext& ctx, A_long id, const char* name, const char* choices) {
    // Each call appends, so a repeated setup adds another copy instead of reusing the first.
    PopupChoiceStore.emplace_back(choices);
    const std::string& stored = PopupChoiceStore.back();
    A_short count = 1;
    // Choices are '|'-separated, so the count is one more than the separators: "Low|Mid|High"
    // gives 3.
    for (char c : stored) count = static_cast<A_short>(count + (c == '|'));
    PF_ParamDef def = ae::PopupDef(count, stored.c_str());
    Declare(ctx, def, id, name);
}

void AddCheckbox(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::CheckboxDef();
    Declare(ctx, def, id, name);
}

void AddGroupStart(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::GroupStartDef();
    Declare(ctx, def, id, name);
}

void AddGroupEnd(CommandContext& ctx, A_long id) {
    PF_ParamDef def = ae::GroupEndDef();
    // A group end carries no name; Declare skips the name copy when the name is null.
    Declare(ctx, def, id, nullptr);
}

void AddPoint(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::PointDef();
    Declare(ctx, def, id, name);
}

void AddAngle(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::AngleDef();
    Declare(ctx, def, id, name);
}

void AddLayer(CommandContext& ctx, A_long id, const char* name) {
    PF_ParamDef def = ae::LayerDef();
    Declare(ctx, def, id, name);
}

void DeclareParameters(CommandContext& ctx) {
    // Table order is declaration order, which fixes each parameter's host index.
    for (const ParamSpec& p : kParamTable) {
        switch (p.kind) {
            case ParamKind::Popup:
                AddPopup(ctx, p.id, p.name, p.choices);
                break;
            case ParamKind::FloatSlider:
                AddFloatSlider(ctx, p.id, p.name, p.validMin, p.validMax, p.defaultValue,
                               p.precision, p.sliderFraction);
                break;
            case ParamKind::Checkbox:
                AddCheckbox(ctx, p.id, p.name);
                break;
            case ParamKind::GroupStart:
                AddGroupStart(ctx, p.id, p.name);
                break;
            case ParamKind::GroupEnd:
                AddGroupEnd(ctx, p.id);
                break;
            case ParamKind::Point:
                AddPoint(ctx, p.id, p.name);
                break;
            case ParamKind::Angle:
                AddAngle(ctx, p.id, p.name);
                break;
            case ParamKind::Layer:
                AddLayer(ctx, p.id, p.name);
                break;
        }
    }
}

A_long ParamIndex(A_long id) {
    // Negative or never-declared identifiers give 0, which is the input layer's index.
    if (id < 0 || static_cast<std::size_t>(id) >= ParamIndexMap.size()) return 0;
    return static_cast<A_long>(ParamIndexMap[id]);
}

PF_ParamDef CheckoutParamAtCurrentTime(CommandContext& ctx, A_long id) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    // Results are not examined: a value the host does not deliver leaves the zeroed
    // definition, which reads as 0 (off, no choice).
    ae::CheckoutParam(ctx, ParamIndex(id), def);
    // Copied before check-in so the caller keeps the values as they were checked out.
    PF_ParamDef value = def;
    ae::CheckinParam(ctx, def);
    return value;
}

float GetFloatParam(CommandContext& ctx, A_long id) {
    // The slider's double value is narrowed to float.
    return static_cast<float>(ae::FloatSliderValue(CheckoutParamAtCurrentTime(ctx, id)));
}

bool GetBoolParam(CommandContext& ctx, A_long id) {
    // Any nonzero checkbox value reads as true.
    return ae::CheckboxValue(CheckoutParamAtCurrentTime(ctx, id)) != 0;
}

}  // namespace quivera
