// The host's suites as the plug-in fetched them at load, and small readers and writers
// of properties over them.
//
// The suites are fetched once, in the load action, before the host sends anything that
// could run on another thread; afterwards they are only read.
#pragma once

#include <string>

#include "effect/ofx/ofx_api.h"

namespace quivera::ofx {

struct HostSuites {
    HostRecord* host = nullptr;
    const PropertySuiteV1* properties = nullptr;
    const ImageEffectSuiteV1* effects = nullptr;
    const ParameterSuiteV1* params = nullptr;
    const MessageSuiteV1* messages = nullptr;  // optional
};

// The process's suites. Set by setHost (the host record) and the load action.
HostSuites& Suites();

// Fetches the suites the effect needs from the host record; false when one is missing.
bool FetchSuites();

// A property set and reads and writes of its values. A read that fails yields the
// fallback; writes report nothing (a host that refuses a description keeps its default).
class Props {
public:
    explicit Props(PropertySetHandle set) : set_(set) {}

    PropertySetHandle Handle() const { return set_; }

    int Int(const char* name, int index = 0, int fallback = 0) const;
    double Double(const char* name, int index = 0, double fallback = 0) const;
    std::string String(const char* name, int index = 0, const char* fallback = "") const;
    void* Pointer(const char* name, int index = 0) const;
    int Dimension(const char* name) const;
    bool Has(const char* name) const;

    void SetInt(const char* name, int value, int index = 0) const;
    void SetDouble(const char* name, double value, int index = 0) const;
    void SetString(const char* name, const char* value, int index = 0) const;
    void SetPointer(const char* name, void* value, int index = 0) const;

private:
    PropertySetHandle set_;
};

// The property sets of an image effect (descriptor or instance) and of a clip; a set
// without a handle when the host has none.
Props EffectProps(ImageEffectHandle effect);
Props ClipProps(ImageClipHandle clip);

RectD RectProperty(const Props& props, const char* name);
void SetRectProperty(const Props& props, const char* name, const RectD& rect);

}  // namespace quivera::ofx
