// What the effect tells a host about itself, and the life of an instance.
#include <memory>
#include <string>

#include "effect/ofx/ofx_effect.h"
#include "effect/ofx/ofx_suites.h"
#include "effect_identity.h"

namespace quivera::ofx {

namespace {

void DefineClip(ImageEffectHandle effect, const char* name, bool optional, bool mask) {
    PropertySetHandle handle = nullptr;
    if (Suites().effects->clipDefine(effect, name, &handle) != kStatOK || !handle) return;
    const Props p(handle);
    p.SetString(kPropSupportedComponents, kComponentRGBA, 0);
    // A mask may come as alpha alone; it then weighs by that alpha in every mode.
    if (mask) p.SetString(kPropSupportedComponents, kComponentAlpha, 1);
    p.SetInt(kPropTemporalClipAccess, 0);
    p.SetInt(kPropSupportsTiles, 0);
    p.SetInt(kPropClipOptional, optional ? 1 : 0);
    p.SetInt(kPropClipIsMask, mask ? 1 : 0);
    if (mask) p.SetString(kPropLabel, "Layer Mask");
}

}  // namespace

Status Describe(ImageEffectHandle effect) {
    const Props p = EffectProps(effect);
    if (!p.Handle()) return kStatErrBadHandle;
    p.SetString(kPropLabel, identity::kName);
    p.SetString(kPropGrouping, identity::kCategory);
    p.SetString(kPropPluginDescription, identity::kDescription);
    p.SetInt(kPropVersion, identity::kVersionMajor, 0);
    p.SetInt(kPropVersion, identity::kVersionMinor, 1);
    p.SetInt(kPropVersion, identity::kVersionBuild, 2);
    p.SetString(kPropVersionLabel, identity::kVersionText);
    p.SetString(kPropSupportedContexts, kContextFilter, 0);
    p.SetString(kPropSupportedContexts, kContextGeneral, 1);
    p.SetString(kPropSupportedPixelDepths, kBitDepthByte, 0);
    p.SetString(kPropSupportedPixelDepths, kBitDepthShort, 1);
    p.SetString(kPropSupportedPixelDepths, kBitDepthFloat, 2);
    p.SetInt(kPropSingleInstance, 0);
    // Every render keeps its state in the call and shares only the process's band
    // workers, which the renderer spreads each pass over: frames may render at once, and
    // the host need not split a frame into pieces for threads of its own.
    p.SetString(kPropRenderThreadSafety, kRenderFullySafe);
    p.SetInt(kPropHostFrameThreading, 0);
    p.SetInt(kPropSupportsMultiResolution, 1);
    // The noise field depends on the whole frame's size and origin: a tile rendered on
    // its own would not match the frame, so the effect renders whole frames only.
    p.SetInt(kPropSupportsTiles, 0);
    p.SetInt(kPropTemporalClipAccess, 0);
    p.SetInt(kPropSupportsMultipleClipDepths, 0);
    p.SetInt(kPropSupportsMultipleClipPARs, 0);
    p.SetInt(kPropFieldRenderTwiceAlways, 0);
    return kStatOK;
}

Status DescribeInContext(ImageEffectHandle effect, PropertySetHandle inArgs) {
    if (!inArgs) return kStatErrBadHandle;
    const std::string context = Props(inArgs).String(kPropContext);
    const bool general = context == kContextGeneral;
    if (!general && context != kContextFilter) return kStatErrUnsupported;
    DefineClip(effect, kClipSource, false, false);
    if (general) DefineClip(effect, kClipMask, true, true);
    DefineClip(effect, kClipOutput, false, false);
    DescribeParams(effect, general);
    return kStatOK;
}

Instance* InstanceOf(ImageEffectHandle effect) {
    if (!effect) return nullptr;
    const Props p = EffectProps(effect);
    return p.Handle() ? static_cast<Instance*>(p.Pointer(kPropInstanceData)) : nullptr;
}

Status CreateInstance(ImageEffectHandle effect) {
    const Props p = EffectProps(effect);
    if (!p.Handle()) return kStatErrBadHandle;
    auto instance = std::make_unique<Instance>();
    instance->effect = effect;
    instance->general = p.String(kPropContext) == kContextGeneral;
    const ImageEffectSuiteV1& suite = *Suites().effects;
    if (suite.clipGetHandle(effect, kClipSource, &instance->source, nullptr) != kStatOK ||
        suite.clipGetHandle(effect, kClipOutput, &instance->output, nullptr) != kStatOK)
        return kStatFailed;
    if (instance->general &&
        suite.clipGetHandle(effect, kClipMask, &instance->mask, nullptr) != kStatOK)
        instance->mask = nullptr;
    FindParams(*instance);
    // The host keeps the pointer for us until the instance is destroyed.
    p.SetPointer(kPropInstanceData, instance.release());
    return kStatOK;
}

Status DestroyInstance(ImageEffectHandle effect) {
    std::unique_ptr<Instance> instance(InstanceOf(effect));
    if (!instance) return kStatErrBadHandle;
    EffectProps(effect).SetPointer(kPropInstanceData, nullptr);
    return kStatOK;
}

}  // namespace quivera::ofx
