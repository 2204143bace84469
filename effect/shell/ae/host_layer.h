// The effect's only road to the host: every read or write of a host record and every
// host callback goes through these functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effect/render/image_view.h"
#include "effect/shell/command_context.h"

namespace quivera {

namespace ae {

// ---- Command records --------------------------------------------------------------

struct Time {
    A_long current;
    A_long step;
    A_u_long scale;
};
Time CurrentTime(const CommandContext& ctx);

// Frame geometry and scale of the current command.
struct Scale {
    A_long num;
    A_u_long den;
};
A_long LayerWidth(const CommandContext& ctx);
A_long LayerHeight(const CommandContext& ctx);
Scale DownsampleX(const CommandContext& ctx);
Scale DownsampleY(const CommandContext& ctx);
Scale PixelAspectRatio(const CommandContext& ctx);

// ---- Global data ------------------------------------------------------------------

// The effect object of the module, kept in the host's global-data handle; null when
// there is none (before global setup, after global setdown, or no handle at all).
void* GlobalObject(const CommandContext& ctx);

// Asks the host for a handle that holds one (null) pointer and stores the handle in both
// global-data fields. False when the host refused the handle.
bool CreateGlobalDataHandle(const CommandContext& ctx);
// Stores the effect object in the global-data handle's block.
void SetGlobalObject(const CommandContext& ctx, void* object);

// Frees the global-data handle, if there is one, and clears both global-data fields.
void DisposeGlobalDataHandle(const CommandContext& ctx);

// ---- Global setup and about -------------------------------------------------------

void SetGlobalSetupResults(const CommandContext& ctx, A_u_long version, A_long outFlags,
                           A_long outFlags2);

// Appends text after what the host's message already holds, never beyond the buffer.
void AppendReturnMessage(const CommandContext& ctx, const char* text);

// ---- Parameters -------------------------------------------------------------------

void SetNumParams(const CommandContext& ctx, A_long count);
A_long NumParams(const CommandContext& ctx);

// Copies a parameter name into a definition with the host's string-copy callback.
void CopyParamName(const CommandContext& ctx, PF_ParamDef& def, const char* name);
PF_Err AddParam(const CommandContext& ctx, PF_ParamDef& def);
PF_Err CheckoutParam(const CommandContext& ctx, A_long index, PF_ParamDef& def);
PF_Err CheckinParam(const CommandContext& ctx, PF_ParamDef& def);

// Parameter definitions of each kind, zero-filled apart from what the kind needs.
PF_ParamDef FloatSliderDef(float validMin, float validMax, float sliderMin, float sliderMax,
                           float defaultValue, A_short precision);
PF_ParamDef PopupDef(A_short choiceCount, const char* choices);
PF_ParamDef CheckboxDef();
PF_ParamDef GroupStartDef();
PF_ParamDef GroupEndDef();
PF_ParamDef PointDef();
PF_ParamDef AngleDef();
PF_ParamDef LayerDef();
void SetParamId(PF_ParamDef& def, A_long id);

// Values held by a checked-out definition.
double FloatSliderValue(const PF_ParamDef& def);
A_long PopupValue(const PF_ParamDef& def);
A_long CheckboxValue(const PF_ParamDef& def);
PF_Fixed AngleValue(const PF_ParamDef& def);
void PointValue(const PF_ParamDef& def, PF_Fixed& x, PF_Fixed& y);
void LayerSize(const PF_ParamDef& def, A_long& width, A_long& height);

// ---- Smart pre-render -------------------------------------------------------------

bool HasPreRender(const CommandContext& ctx);
const PF_RenderRequest& PreRenderOutputRequest(const CommandContext& ctx);
// The rectangles the effect reports to the host, and its flags.
PF_LRect& PreRenderResultRect(const CommandContext& ctx);
PF_LRect& PreRenderMaxResultRect(const CommandContext& ctx);
void SetReturnsExtraPixels(const CommandContext& ctx);
PF_Err CheckoutLayer(const CommandContext& ctx, A_long index, A_long checkoutId,
                     const PF_RenderRequest& request, PF_CheckoutResult& result);

// ---- Smart render -----------------------------------------------------------------

bool HasSmartRender(const CommandContext& ctx);
A_short SmartRenderBitDepth(const CommandContext& ctx);
PF_Err CheckoutLayerPixels(const CommandContext& ctx, A_long checkoutId, PF_EffectWorld** world);
PF_Err CheckoutOutput(const CommandContext& ctx, PF_EffectWorld** world);

// A view of a host world's pixels with the frame's bytes per channel.
ImageView ViewOfWorld(const PF_EffectWorld& world, std::uint8_t bytesPerChannel);
void WorldOrigin(const PF_EffectWorld& world, A_long& x, A_long& y);

}  // namespace ae

}  // namespace quivera
