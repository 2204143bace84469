/*
 * Keeps one process-wide record of the host's suites and wraps the property suite's getters and
 * setters. Suites() hands out a function-local static record. FetchSuites fills it through the
 * host record's fetchSuite, so the host record must already be stored there. Props, EffectProps,
 * ClipProps and the rect helpers call through the stored suite pointers without checking them, so
 * FetchSuites must have returned true before any of them runs.
 */
#include "effect/ofx/ofx_suites.h"

namespace quivera::ofx {

HostSuites& Suites() {
    static HostSuites suites;
    return suites;
}

bool FetchSuites() {
    HostSuites& s = Suites();
    // Without a host record or its fetchSuite, this returns false and leaves the suite pointers as
    // they were.
    if (!s.host || !s.host->fetchSuite) return false;
    auto fetch = [&](const char* name, int version) {
        return s.host->fetchSuite(s.host->host, name, version);
    };
    s.properties = static_cast<const PropertySuiteV1*>(fetch(kPropertySuite, 1));
    s.effects = static_cast<const ImageEffectSuiteV1*>(fetch(kImageEffectSuite, 1));
    s.params = static_cast<const ParameterSuiteV1*>(fetch(kParameterSuite, 1));
    s.messages = static_cast<const MessageSuiteV1*>(fetch(kMessageSuite, 1));
    // The message suite may be null without failing the fetch; the other three are required.
    return s.properties && s.effects && s.params;
}

int Props::Int(const char* name, int index, int fallback) const {
    int value = fallback;
    // On any status other than kStatOK the fallback is returned, whatever the host wrote into
    // value.
    if (Suites().properties->propGetInt(set_, name, index, &value) != kStatOK) return fallback;
    return value;
}

double Props::Double(const char* name, int index, double fallback) const {
    double value = fallback;
    if (Suites().properties->propGetDouble(set_, name, index, &value) != kStatOK) return fallback;
    return value;
}

std::string Props::String(const char* name, int index, const char* fallback) const {
    char* value = nullptr;
    // A call that succeeds but yields a null string also gives the fallback; otherwise std::string
    // copies the host's characters.
    if (Suites().properties->propGetString(set_, name, index, &value) != kStatOK || !value)
        return fallback;
    return value;
}

void* Props::Pointer(const char* name, int index) const {
    void* value = nullptr;
    if (Suites().properties->propGetPointer(set_, name, index, &value) != kStatOK) return nullptr;
    return value;
}

int Props::Dimension(const char* name) const {
    int count = 0;
    if (Suites().properties->propGetDimension(set_, name, &count) != kStatOK) return 0;
    return count;
}

bool Props::Has(const char* name) const {
    int count = 0;
    // A property counts as present when the dimension query succeeds, even if it holds no values.
    return Suites().properties->propGetDimension(set_, name, &count) == kStatOK;
}

void Props::SetInt(const char* name, int value, int index) const {
    Suites().properties->propSetInt(set_, name, index, value);
}

void Props::SetDouble(const char* name, double value, int index) const {
    Suites().properties->propSetDouble(set_, name, index, value);
}

void Props::SetString(const char* name, const char* value, int index) const {
    Suites().properties->propSetString(set_, name, index, value);
}

void Props::SetPointer(const char* name, void* value, int index) const {
    Suites().properties->propSetPointer(set_, name, index, value);
}

Props EffectProps(ImageEffectHandle effect) {
    PropertySetHandle properties = nullptr;
    // A null effect leaves the handle null, so the result is a Props with no set.
    if (effect) Suites().effects->getPropertySet(effect, &properties);
    return Props(properties);
}

Props ClipProps(ImageClipHandle clip) {
    PropertySetHandle properties = nullptr;
    if (clip) Suites().effects->clipGetPropertySet(clip, &properties);
    return Props(properties);
}

RectD RectProperty(const Props& props, const char* name) {
    // Components 0 to 3 map to x1, y1, x2, y2; any component that cannot be read becomes 0.
    return RectD{props.Double(name, 0), props.Double(name, 1), props.Double(name, 2),
                 props.Double(name, 3)};
}

void SetRectProperty(const Props& props, const char* name, const RectD& rect) {
    const double values[4] = {rect.x1, rect.y1, rect.x2, rect.y2};
    // All four components are written in one call, in the same order RectProperty reads them.
    Suites().properties->propSetDoubleN(props.Handle(), name, 4, values);
}

}  // namespace quivera::ofx
