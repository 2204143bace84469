// The effect's answers to an OpenFX host: one function per action, called by the entry
// point (ofx_plugin.cpp) inside the crash guard.
#pragma once

#include <array>
#include <string>

#include "effect/ofx/ofx_api.h"
#include "effect/params/param_table.h"
#include "effect/render/render_settings.h"

namespace quivera::ofx {

// The clip that plays the "Layer Mask" layer in the general context.
inline constexpr char kClipMask[] = "Mask";

// What an instance keeps from its creation to its destruction: the host's handles of its
// clips and parameters. Written once when the instance is created, then only read, so
// that renders of one instance may run on several threads at once.
struct Instance {
    ImageEffectHandle effect = nullptr;
    bool general = false;  // general context: the mask clip exists
    ImageClipHandle source = nullptr;
    ImageClipHandle output = nullptr;
    ImageClipHandle mask = nullptr;
    std::array<ParamHandle, kParamIdLimit> params{};  // by identifier; null for groups
};

// The name a parameter goes by in the host's projects and scripts: its display name in
// lower camel case ("Distortion Amount" is "distortionAmount").
std::string ScriptName(const char* displayName);

// Describes every parameter of the table to the host (describe in context), and finds
// an instance's parameter handles by the same names.
void DescribeParams(ImageEffectHandle effect, bool general);
void FindParams(Instance& instance);

Status Describe(ImageEffectHandle effect);
Status DescribeInContext(ImageEffectHandle effect, PropertySetHandle inArgs);
Status CreateInstance(ImageEffectHandle effect);
Status DestroyInstance(ImageEffectHandle effect);
Status GetRegionOfDefinition(ImageEffectHandle effect, PropertySetHandle inArgs,
                             PropertySetHandle outArgs);
Status GetRegionsOfInterest(ImageEffectHandle effect, PropertySetHandle inArgs,
                            PropertySetHandle outArgs);
Status GetClipPreferences(ImageEffectHandle effect, PropertySetHandle outArgs);
Status Render(ImageEffectHandle effect, PropertySetHandle inArgs);

// The instance an action's handle belongs to; null before creation or after destruction.
Instance* InstanceOf(ImageEffectHandle effect);

// Where points of the frame lie: what the settings need to turn a canonical position
// into the compositing host's layer pixels.
struct PointFrame {
    RectD layer{0, 0, 0, 0};  // the layer in canonical coordinates
    double pixelAspect = 1;
    PointD renderScale{1, 1};
};

// Every parameter's value at `time`, converted as the compositing host delivers them,
// and the renderer's settings from them.
RenderSettings ReadSettings(const Instance& instance, Time time, const PointFrame& frame);

}  // namespace quivera::ofx
