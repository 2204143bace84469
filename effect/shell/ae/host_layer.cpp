/*
 * Wraps the host's command records and callbacks in small functions. It reads time, frame geometry
 * and scale from in_data. It keeps a global-data handle whose block holds one pointer to the
 * effect object. It builds zero-filled parameter definitions and reads back their values. It
 * reaches the pre-render and smart-render records through ctx.extra. SetGlobalObject stores
 * nothing until CreateGlobalDataHandle has succeeded, and GlobalObject returns null until then.
 * Missing parameter callbacks yield PF_Err_INVALID_CALLBACK. The pre-render and smart-render
 * accessors dereference without checks, so each relies on the matching Has* check having passed.
 */
#include "effect/shell/ae/host_layer.h"

#include <cstring>

namespace quivera {

namespace ae {

namespace {
// The index add_param takes to append a parameter after the last one.
constexpr PF_ParamIndex kAppendParam = -1;
}  // namespace

// Packs the three time fields that the checkout callbacks take, so CheckoutParam and CheckoutLayer
// both ask at the current command's time.
Time CurrentTime(const CommandContext& ctx) {
    return {ctx.in_data->current_time, ctx.in_data->time_step, ctx.in_data->time_scale};
}

A_long LayerWidth(const CommandContext& ctx) {
    return ctx.in_data->width;
}
A_long LayerHeight(const CommandContext& ctx) {
    return ctx.in_data->height;
}
// Each factor is a fraction num/den copied field by field from in_data.
Scale DownsampleX(const CommandContext& ctx) {
    return {ctx.in_data->downsample_x.num, ctx.in_data->downsample_x.den};
}
Scale DownsampleY(const CommandContext& ctx) {
    return {ctx.in_data->downsample_y.num, ctx.in_data->downsample_y.den};
}
Scale PixelAspectRatio(const CommandContext& ctx) {
    return {ctx.in_data->pixel_aspect_ratio.num, ctx.in_data->pixel_aspect_ratio.den};
}

// Both the handle and its block are checked, so a missing handle or one with a null block yields
// null rather than a dereference; otherwise the block's first pointer-sized slot is the object.
void* GlobalObject(const CommandContext& ctx) {
    PF_Handle handle = ctx.in_data->global_data;
    if (!handle || !*handle) return nullptr;
    return *static_cast<void**>(*handle);
}

// Allocates exactly one pointer's worth. A handle whose block is null is given back and reported
// as failure, so nothing is ever stored through it. The slot is set to null so GlobalObject
// answers null until SetGlobalObject runs.
bool CreateGlobalDataHandle(const CommandContext& ctx) {
    PF_UtilCallbacks* utils = ctx.in_data->utils;
    if (!utils || !utils->host_new_handle) return false;
    PF_Handle handle = utils->host_new_handle(sizeof(void*));
    if (!handle) return false;
    if (!*handle) {
        if (utils->host_dispose_handle) utils->host_dispose_handle(handle);
        return false;
    }
    *static_cast<void**>(*handle) = nullptr;
    // Writing in_data as well as out_data lets SetGlobalObject and GlobalObject, which read
    // in_data, find the new handle within the same command.
    ctx.in_data->global_data = handle;
    ctx.out_data->global_data = handle;
    return true;
}

// Does nothing when there is no handle or block, so an object set before CreateGlobalDataHandle
// succeeds is silently dropped.
void SetGlobalObject(const CommandContext& ctx, void* object) {
    PF_Handle handle = ctx.in_data->global_data;
    if (handle && *handle) *static_cast<void**>(*handle) = object;
}

// The fields are cleared even when the host has no dispose callback, so GlobalObject returns null
// afterwards; the object the slot pointed to is not freed here.
void DisposeGlobalDataHandle(const CommandContext& ctx) {
    PF_Handle handle = ctx.in_data->global_data;
    PF_UtilCallbacks* utils = ctx.in_data->utils;
    if (handle && utils && utils->host_dispose_handle) utils->host_dispose_handle(handle);
    ctx.out_data->global_data = nullptr;
    ctx.in_data->global_data = nullptr;
}

void SetGlobalSetupResults(const CommandContext& ctx, A_u_long version, A_long outFlags,
                           A_long outFlags2) {
    ctx.out_data->my_version = version;
    ctx.out_data->out_flags = outFlags;
    ctx.out_data->out_flags2 = outFlags2;
}

// Appends rather than overwrites, so several calls build one message in order.
void AppendReturnMessage(const CommandContext& ctx, const char* text) {
    char* message = ctx.out_data->return_msg;
    const std::size_t capacity = sizeof ctx.out_data->return_msg;
    // A message without a terminator inside its buffer is full: leave it alone.
    const void* end = std::memchr(message, '\0', capacity);
    if (!end) return;
    const std::size_t used = static_cast<const char*>(end) - message;
    // One byte is kept for the terminator. For example, with a 256-byte buffer and 250 bytes used,
    // room is 5, so a 10-character text is cut to 5 and message[255] becomes the terminator.
    const std::size_t room = capacity - 1 - used;
    std::size_t n = std::strlen(text);
    if (n > room) n = room;
    std::memcpy(message + used, text, n);
    message[used + n] = '\0';
}

void SetNumParams(const CommandContext& ctx, A_long count) {
    ctx.out_data->num_params = count;
}
// Reads out_data, so it returns whatever SetNumParams last stored.
A_long NumParams(const CommandContext& ctx) {
    return ctx.out_data->num_params;
}

// When the host offers no strcpy callback, def.name is left as it was.
void CopyParamName(const CommandContext& ctx, PF_ParamDef& def, const char* name) {
    PF_UtilCallbacks* utils = ctx.in_data->utils;
    if (utils && utils->ansi.strcpy) utils->ansi.strcpy(def.name, name);
}

PF_Err AddParam(const CommandContext& ctx, PF_ParamDef& def) {
    if (!ctx.in_data->inter.add_param) return PF_Err_INVALID_CALLBACK;
    // kAppendParam puts each definition after those already added, so the order of AddParam calls
    // is the parameter order.
    return ctx.in_data->inter.add_param(ctx.in_data->effect_ref, kAppendParam, &def);
}

PF_Err CheckoutParam(const CommandContext& ctx, A_long index, PF_ParamDef& def) {
    if (!ctx.in_data->inter.checkout_param) return PF_Err_INVALID_CALLBACK;
    const Time t = CurrentTime(ctx);
    return ctx.in_data->inter.checkout_param(ctx.in_data->effect_ref, index, t.current, t.step,
                                             t.scale, &def);
}

PF_Err CheckinParam(const CommandContext& ctx, PF_ParamDef& def) {
    if (!ctx.in_data->inter.checkin_param) return PF_Err_INVALID_CALLBACK;
    return ctx.in_data->inter.checkin_param(ctx.in_data->effect_ref, &def);
}

namespace {
// memset clears every field and every union byte, so each kind's helper only sets what must differ
// from zero.
PF_ParamDef ZeroDef(A_long type) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = type;
    return def;
}
}  // namespace

PF_ParamDef FloatSliderDef(float validMin, float validMax, float sliderMin, float sliderMax,
                           float defaultValue, A_short precision) {
    PF_ParamDef def = ZeroDef(PF_Param_FLOAT_SLIDER);
    def.u.fs_d.valid_min = validMin;
    def.u.fs_d.valid_max = validMax;
    def.u.fs_d.slider_min = sliderMin;
    def.u.fs_d.slider_max = sliderMax;
    def.u.fs_d.dephault = defaultValue;
    def.u.fs_d.value = defaultValue;
    def.u.fs_d.precision = precision;
    return def;
}

// choices is kept as a pointer, not copied; value and default both start at 1.
PF_ParamDef PopupDef(A_short choiceCount, const char* choices) {
    PF_ParamDef def = ZeroDef(PF_Param_POPUP);
    def.u.pd.num_choices = choiceCount;
    def.u.pd.dephault = 1;
    def.u.pd.value = 1;
    def.u.pd.u.namesptr = choices;
    return def;
}

// Starts checked, with nameptr set to an empty literal rather than null.
PF_ParamDef CheckboxDef() {
    PF_ParamDef def = ZeroDef(PF_Param_CHECKBOX);
    def.u.bd.value = 1;
    def.u.bd.dephault = true;
    def.u.bd.u.nameptr = "";
    return def;
}

PF_ParamDef GroupStartDef() {
    PF_ParamDef def = ZeroDef(PF_Param_GROUP_START);
    def.flags = PF_ParamFlag_START_COLLAPSED;
    return def;
}

PF_ParamDef GroupEndDef() {
    return ZeroDef(PF_Param_GROUP_END);
}

PF_ParamDef PointDef() {
    PF_ParamDef def = ZeroDef(PF_Param_POINT);
    def.u.td.restrict_bounds = false;
    return def;
}

PF_ParamDef AngleDef() {
    PF_ParamDef def = ZeroDef(PF_Param_ANGLE);
    def.flags = PF_ParamFlag_START_COLLAPSED;
    return def;
}

PF_ParamDef LayerDef() {
    PF_ParamDef def = ZeroDef(PF_Param_LAYER);
    def.u.ld.dephault = PF_LayerDefault_NONE;
    return def;
}

void SetParamId(PF_ParamDef& def, A_long id) {
    def.uu.id = id;
}

double FloatSliderValue(const PF_ParamDef& def) {
    return def.u.fs_d.value;
}
A_long PopupValue(const PF_ParamDef& def) {
    return def.u.pd.value;
}
A_long CheckboxValue(const PF_ParamDef& def) {
    return def.u.bd.value;
}
PF_Fixed AngleValue(const PF_ParamDef& def) {
    return def.u.ad.value;
}
void PointValue(const PF_ParamDef& def, PF_Fixed& x, PF_Fixed& y) {
    x = def.u.td.x_value;
    y = def.u.td.y_value;
}
void LayerSize(const PF_ParamDef& def, A_long& width, A_long& height) {
    width = def.u.ld.width;
    height = def.u.ld.height;
}

namespace {
// The cast is unchecked; ctx.extra is read as this record whatever the command is.
PF_PreRenderExtra* PreRender(const CommandContext& ctx) {
    return static_cast<PF_PreRenderExtra*>(ctx.extra);
}
PF_SmartRenderExtra* SmartRender(const CommandContext& ctx) {
    return static_cast<PF_SmartRenderExtra*>(ctx.extra);
}
}  // namespace

// Checks every pointer that PreRenderOutputRequest, the rect accessors, SetReturnsExtraPixels and
// CheckoutLayer dereference.
bool HasPreRender(const CommandContext& ctx) {
    const PF_PreRenderExtra* extra = PreRender(ctx);
    return extra && extra->input && extra->output && extra->cb && extra->cb->checkout_layer;
}

const PF_RenderRequest& PreRenderOutputRequest(const CommandContext& ctx) {
    return PreRender(ctx)->input->output_request;
}

PF_LRect& PreRenderResultRect(const CommandContext& ctx) {
    return PreRender(ctx)->output->result_rect;
}

PF_LRect& PreRenderMaxResultRect(const CommandContext& ctx) {
    return PreRender(ctx)->output->max_result_rect;
}

void SetReturnsExtraPixels(const CommandContext& ctx) {
    PF_RenderOutputFlags& flags = PreRender(ctx)->output->flags;
    // ORs the flag in, so flags set earlier survive; the cast is needed because the bitwise OR
    // yields an integer.
    flags = static_cast<PF_RenderOutputFlags>(flags | PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
}

// The request is passed by address, and the time comes from the current command just as in
// CheckoutParam.
PF_Err CheckoutLayer(const CommandContext& ctx, A_long index, A_long checkoutId,
                     const PF_RenderRequest& request, PF_CheckoutResult& result) {
    const Time t = CurrentTime(ctx);
    return PreRender(ctx)->cb->checkout_layer(ctx.in_data->effect_ref, index, checkoutId, &request,
                                              t.current, t.step, t.scale, &result);
}

// Checks every pointer that SmartRenderBitDepth, CheckoutLayerPixels and CheckoutOutput
// dereference.
bool HasSmartRender(const CommandContext& ctx) {
    const PF_SmartRenderExtra* extra = SmartRender(ctx);
    return extra && extra->input && extra->cb && extra->cb->checkout_layer_pixels &&
           extra->cb->checkout_output;
}

A_short SmartRenderBitDepth(const CommandContext& ctx) {
    return SmartRender(ctx)->input->bitdepth;
}

// *world is cleared first, so a failing callback that writes nothing leaves the caller a null
// world instead of a stale one.
PF_Err CheckoutLayerPixels(const CommandContext& ctx, A_long checkoutId, PF_EffectWorld** world) {
    *world = nullptr;
    return SmartRender(ctx)->cb->checkout_layer_pixels(ctx.in_data->effect_ref, checkoutId, world);
}

PF_Err CheckoutOutput(const CommandContext& ctx, PF_EffectWorld** world) {
    *world = nullptr;
    return SmartRender(ctx)->cb->checkout_output(ctx.in_data->effect_ref, world);
}

// The world record gives no bytes per channel here, so the caller passes it, typically from
// SmartRenderBitDepth. Row bytes are copied as the host gives them, not derived from width.
ImageView ViewOfWorld(const PF_EffectWorld& world, std::uint8_t bytesPerChannel) {
    ImageView view;
    view.row_bytes = world.rowbytes;
    view.bytes_per_channel = bytesPerChannel;
    view.width = world.width;
    view.height = world.height;
    view.pixels = world.data;
    return view;
}

// Copies the world's origin fields into the caller's variables.
void WorldOrigin(const PF_EffectWorld& world, A_long& x, A_long& y) {
    x = world.origin_x;
    y = world.origin_y;
}

}  // namespace ae

}  // namespace quivera
