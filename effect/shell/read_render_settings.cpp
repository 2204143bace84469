/*
 * Reads each settings parameter at the command's current time in the way its kind needs, storing
 * it as a raw number, integer or fixed-point pair in one ParamValues set. RenderSettingsFrom then
 * converts the whole set into the renderer's record.
 */
#include "effect/shell/read_render_settings.h"

#include "effect/params/param_settings.h"
#include "effect/shell/ae/host_layer.h"
#include "effect/shell/params.h"

namespace quivera {

RenderSettings ReadRenderSettings(CommandContext& ctx) {
    // Each value as the host delivers it; the one shared conversion makes the record.
    ParamValues values{};
    // Only identifiers in kSettingsParams are read; every other slot of values keeps the zeroes
    // from its brace initialiser.
    for (const ParamId id : kSettingsParams) {
        ParamValue& value = values[id];
        switch (FindParam(id)->kind) {
            case ParamKind::FloatSlider:
                value.number = GetFloatParam(ctx, id);  // single precision either way
                break;
            case ParamKind::Checkbox:
                value.integer = GetBoolParam(ctx, id) ? 1 : 0;
                break;
            case ParamKind::Popup:
                // Popups, angles and points have no plain getter here, so each is checked out into
                // a definition and decoded by the host layer.
                value.integer = ae::PopupValue(CheckoutParamAtCurrentTime(ctx, id));
                break;
            case ParamKind::Angle:
                value.fixedX = ae::AngleValue(CheckoutParamAtCurrentTime(ctx, id));
                break;
            case ParamKind::Point:
                ae::PointValue(CheckoutParamAtCurrentTime(ctx, id), value.fixedX, value.fixedY);
                break;
            case ParamKind::GroupStart:
            case ParamKind::GroupEnd:
            case ParamKind::Layer:
                break;  // carry no value
        }
    }
    return RenderSettingsFrom(values);
}

}  // namespace quivera
