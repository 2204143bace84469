// The bundle's entry points: the host asks how many plug-ins the binary holds and for
// each one's record, hands it the host record, then sends every action to its main
// entry, which runs each one under the crash guard.
#include <string_view>

#include "common/crashreport/guard.h"
#include "effect/ofx/ofx_effect.h"
#include "effect/ofx/ofx_suites.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect_identity.h"

#ifdef _WIN32
#define QUIVERA_OFX_EXPORT __declspec(dllexport)
#else
#define QUIVERA_OFX_EXPORT __attribute__((visibility("default")))
#endif

namespace quivera::ofx {

namespace {

void SetHost(HostRecord* host) {
    Suites().host = host;
}

bool Is(const char* action, const char* name) {
    return std::string_view(action) == name;
}

Status Dispatch(const char* action, const void* handle, PropertySetHandle inArgs,
                PropertySetHandle outArgs) {
    if (Is(action, kActionLoad)) return FetchSuites() ? kStatOK : kStatErrMissingHostFeature;
    if (!Suites().properties || !Suites().effects || !Suites().params) return kStatErrFatal;
    if (Is(action, kActionUnload)) {
        // The host's last action before it closes the binary: the worker threads end here,
        // outside the loader, where waiting for them cannot deadlock.
        ShutdownWorkerPool();
        return kStatOK;
    }
    // Handles of this interface are image effects; the host passes them as void pointers.
    auto* effect = static_cast<ImageEffectHandle>(const_cast<void*>(handle));
    if (Is(action, kActionDescribe)) return Describe(effect);
    if (Is(action, kActionDescribeInContext)) return DescribeInContext(effect, inArgs);
    if (Is(action, kActionCreateInstance)) return CreateInstance(effect);
    if (Is(action, kActionDestroyInstance)) return DestroyInstance(effect);
    if (Is(action, kActionGetRegionOfDefinition))
        return GetRegionOfDefinition(effect, inArgs, outArgs);
    if (Is(action, kActionGetRegionsOfInterest))
        return GetRegionsOfInterest(effect, inArgs, outArgs);
    if (Is(action, kActionGetClipPreferences)) return GetClipPreferences(effect, outArgs);
    if (Is(action, kActionRender)) return Render(effect, inArgs);
    // Identity, sequences, instance changes and the rest: the host's defaults are ours.
    return kStatReplyDefault;
}

Status MainEntry(const char* action, const void* handle, PropertySetHandle inArgs,
                 PropertySetHandle outArgs) {
    if (!action) return kStatErrUnknown;
    Status status = kStatErrFatal;
    switch (RunGuardedWithOutcome([&] { status = Dispatch(action, handle, inArgs, outArgs); })) {
        case GuardOutcome::kCompleted:
            return status;
        case GuardOutcome::kOutOfMemory:
            // Every buffer of ours went back on the way out; the host may free memory
            // and try again.
            return kStatErrMemory;
        case GuardOutcome::kFault:
            break;
    }
    return kStatFailed;
}

PluginRecord& Record() {
    static PluginRecord record{kImageEffectPluginApi,
                               kImageEffectPluginApiVersion,
                               identity::kBundleIdentifier,
                               static_cast<unsigned>(identity::kVersionMajor),
                               static_cast<unsigned>(identity::kVersionMinor),
                               &SetHost,
                               &MainEntry};
    return record;
}

}  // namespace

}  // namespace quivera::ofx

extern "C" {

QUIVERA_OFX_EXPORT int OfxGetNumberOfPlugins() {
    return 1;
}

QUIVERA_OFX_EXPORT quivera::ofx::PluginRecord* OfxGetPlugin(int nth) {
    return nth == 0 ? &quivera::ofx::Record() : nullptr;
}

}  // extern "C"
