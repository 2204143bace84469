/*
 * Runs OpenFX plug-ins in-process for tests by acting as a minimal host. `TestHost` loads a
 * plug-in binary, hands it a host record whose fetch function serves the property, image effect,
 * parameter, memory, multithread and message suites from the static `SuiteImpl` functions, and
 * sends it actions. Each handle the plug-in receives is the address of a host-side object
 * (`Effect`, `Clip`, `Param`, `ParamSet`, `PropertySet`), cast back on each suite call. Images
 * given to the plug-in are kept in a mutex-guarded global map until released, and a per-host
 * counter tracks how many are outstanding. The output image's memory is reachable only through a
 * thread-local target that `RenderOnly` sets for the length of its render action. Calls go in this
 * order: `Load`, `DescribeInContext`, `SetProjectSize`, `CreateInstance`, `Connect` and parameter
 * setters, `ClipPreferences`, then `Render`.
 */
#include "tests/ofx/ofx_test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace quivera::ofx_test {

using namespace quivera::ofx;

namespace {

// Names the plug-in never reads but a host passes along; our declarations hold only
// what the plug-in uses.
constexpr char kPropFieldToRender[] = "OfxImageEffectPropFieldToRender";
constexpr char kPropSequentialRenderStatus[] = "OfxImageEffectPropSequentialRenderStatus";
constexpr char kPropInteractiveRenderStatus[] = "OfxImageEffectPropInteractiveRenderStatus";
constexpr char kPropFrameStep[] = "OfxImageEffectPropFrameStep";
constexpr char kPropIsInteractive[] = "OfxPropIsInteractive";
constexpr char kPropProjectPixelAspectRatio[] = "OfxImageEffectPropPixelAspectRatio";
constexpr char kPropImageField[] = "OfxImagePropField";
constexpr char kPropUniqueIdentifier[] = "OfxImagePropUniqueIdentifier";
constexpr char kPropUnmappedDepth[] = "OfxImageClipPropUnmappedPixelDepth";
constexpr char kPropUnmappedComponents[] = "OfxImageClipPropUnmappedComponents";
constexpr char kPropContinuousSamples[] = "OfxImageClipPropContinuousSamples";

// One image handed to the plug-in: its properties and, for input clips, its pixels.
struct Image {
    // The handle the plug-in gets for this image is this set's address, so it must not move while
    // the image is registered.
    PropertySet props;
    // Holds a scaled copy of the pixels for input clips. Output images leave it empty and point
    // into the render's own buffer instead.
    std::vector<std::uint8_t> storage;
    // Lets `ClipReleaseImage` decrement the outstanding-image count of the host that handed the
    // image out.
    TestHost* host = nullptr;
};

// A function-local static is built on first use, so no ordering problem arises between globals. It
// guards `Images()`, which plug-in threads reach through get-image and release-image.
std::mutex& ImagesLock() {
    static std::mutex lock;
    return lock;
}
// Keyed by the address of each image's props, which is the handle the plug-in passes back on
// release. The `unique_ptr` keeps that address fixed while the map rebalances.
std::map<PropertySet*, std::unique_ptr<Image>>& Images() {
    static std::map<PropertySet*, std::unique_ptr<Image>> images;
    return images;
}

// The render in progress on this thread: where the output clip's image lives.
struct OutputTarget {
    Effect* instance = nullptr;
    PointD renderScale{1, 1};
    RectI bounds{0, 0, 0, 0};
    // Points at a local vector in `RenderOnly`, so it is valid only while that call's render
    // action runs.
    std::vector<std::uint8_t>* storage = nullptr;
    std::size_t stride = 0;  // bytes from one row to the next in memory, top-down
    bool topDown = false;
    int bytesPerChannel = 1;
};
// Only the thread that called `RenderOnly` sees its target. A request for the output image made
// from any other thread, including those `MultiThread` starts, finds null and gets `kStatFailed`.
thread_local OutputTarget* currentOutput = nullptr;

struct ThreadSlot {
    unsigned index = 0;
    bool spawned = false;
};
// Threads the suite did not start keep the default index 0 and report that they were not spawned.
thread_local ThreadSlot threadSlot;

// Handles are simply the addresses of host objects, so these casts are the whole mapping both
// ways.
Effect* EffectOf(ImageEffectHandle h) {
    return reinterpret_cast<Effect*>(h);
}
ImageEffectHandle HandleOf(Effect* e) {
    return reinterpret_cast<ImageEffectHandle>(e);
}
Clip* ClipOf(ImageClipHandle h) {
    return reinterpret_cast<Clip*>(h);
}
Param* ParamOf(ParamHandle h) {
    return reinterpret_cast<Param*>(h);
}
ParamSet* ParamSetOf(ParamSetHandle h) {
    return reinterpret_cast<ParamSet*>(h);
}

// Turns a canonical rectangle into a pixel rectangle at a render scale, dividing x by the pixel
// aspect ratio. Edges are rounded outward, with 1e-6 of slack so that float error such as
// 0.9999999 still floors to 1. For example, (0, 0, 101, 51) at scale 0.5 and aspect 1 becomes (0,
// 0, 51, 26).
RectI PixelsOf(const RectD& r, PointD scale, double par) {
    auto down = [](double v) { return static_cast<int>(std::floor(v + 1e-6)); };
    auto up = [](double v) { return static_cast<int>(std::ceil(v - 1e-6)); };
    return RectI{down(r.x1 * scale.x / par), down(r.y1 * scale.y), up(r.x2 * scale.x / par),
                 up(r.y2 * scale.y)};
}

// The size of a picture side at a render scale, and the source index of a scaled pixel:
// nearest pixel, as quivera-render reduces a layer (cli/image.cpp).
int ScaledSize(int size, double scale) {
    // `n` is the whole divisor when the scale is 1/n. In that case the size is a ceiling integer
    // division: size 5 at scale 0.5 gives (5 + 1) / 2 = 3. Any other scale uses ceil(size *
    // scale): size 5 at 0.4 gives 2, and at scale 1 it gives 5.
    const double n = std::round(1.0 / scale);
    if (scale >= 1 || std::fabs(1.0 / scale - n) > 1e-9)
        return static_cast<int>(std::ceil(size * scale));
    return static_cast<int>((size + static_cast<std::int64_t>(n) - 1) /
                            static_cast<std::int64_t>(n));
}

}  // namespace

// ---- properties -----------------------------------------------------------------------

void PropertySet::SetInts(const std::string& name, std::vector<int> values) {
    // `operator[]` adds the name if missing, and the reset discards values of any other type, so
    // each name holds one type at a time.
    Property& p = properties_[name];
    p = Property{};
    p.type = Type::Int;
    p.ints = std::move(values);
}
void PropertySet::SetDoubles(const std::string& name, std::vector<double> values) {
    Property& p = properties_[name];
    p = Property{};
    p.type = Type::Double;
    p.doubles = std::move(values);
}
void PropertySet::SetStrings(const std::string& name, std::vector<std::string> values) {
    Property& p = properties_[name];
    p = Property{};
    p.type = Type::String;
    p.strings = std::move(values);
}
void PropertySet::SetPointer(const std::string& name, void* value) {
    Property& p = properties_[name];
    p = Property{};
    p.type = Type::Pointer;
    p.pointers = {value};
}

// Returns a pointer into the map, which stays valid until the name is erased or the set is
// reassigned.
const PropertySet::Property* PropertySet::Find(const std::string& name) const {
    const auto it = properties_.find(name);
    return it == properties_.end() ? nullptr : &it->second;
}

// Returns the fallback when the name is missing, holds another type, or the index is past the last
// value.
int PropertySet::Int(const std::string& name, int index, int fallback) const {
    const Property* p = Find(name);
    if (!p || p->type != Type::Int || index >= static_cast<int>(p->ints.size())) return fallback;
    return p->ints[static_cast<std::size_t>(index)];
}
double PropertySet::Double(const std::string& name, int index, double fallback) const {
    const Property* p = Find(name);
    if (!p || p->type != Type::Double || index >= static_cast<int>(p->doubles.size()))
        return fallback;
    return p->doubles[static_cast<std::size_t>(index)];
}
std::string PropertySet::String(const std::string& name, int index) const {
    const Property* p = Find(name);
    // An absent, mistyped or out-of-range string reads as empty, so callers cannot tell "" from
    // missing.
    if (!p || p->type != Type::String || index >= static_cast<int>(p->strings.size())) return "";
    return p->strings[static_cast<std::size_t>(index)];
}
std::vector<std::string> PropertySet::Strings(const std::string& name) const {
    const Property* p = Find(name);
    // Gives an empty list unless the property is a string property.
    return p && p->type == Type::String ? p->strings : std::vector<std::string>{};
}
RectD PropertySet::Rect(const std::string& name) const {
    // Reads the four values in x1, y1, x2, y2 order, as the setters in this file store them.
    return RectD{Double(name, 0), Double(name, 1), Double(name, 2), Double(name, 3)};
}

// The checks run in a fixed order, and each failure has its own status: a null argument gives bad
// handle, an unknown name gives unknown, a type mismatch gives value, and a negative or too-large
// index gives bad index.
Status PropertySet::Get(const char* name, int index, Type type, void* value) {
    if (!name || !value) return kStatErrBadHandle;
    const auto it = properties_.find(name);
    if (it == properties_.end()) return kStatErrUnknown;
    const Property& p = it->second;
    if (p.type != type) return kStatErrValue;
    if (index < 0) return kStatErrBadIndex;
    const auto i = static_cast<std::size_t>(index);
    switch (type) {
        case Type::Int:
            if (i >= p.ints.size()) return kStatErrBadIndex;
            *static_cast<int*>(value) = p.ints[i];
            break;
        case Type::Double:
            if (i >= p.doubles.size()) return kStatErrBadIndex;
            *static_cast<double*>(value) = p.doubles[i];
            break;
        case Type::String:
            if (i >= p.strings.size()) return kStatErrBadIndex;
            *static_cast<const char**>(value) = p.strings[i].c_str();
            break;
        case Type::Pointer:
            if (i >= p.pointers.size()) return kStatErrBadIndex;
            *static_cast<void**>(value) = p.pointers[i];
            break;
    }
    return kStatOK;
}

// A null name or value, or a negative index, all return bad index. Writing with a new type wipes
// the old values. An index past the end grows the vector and fills gaps with zero, empty or null,
// so setting index 2 on an empty int property gives {0, 0, v}.
Status PropertySet::Set(const char* name, int index, Type type, const void* value) {
    if (!name || !value || index < 0) return kStatErrBadIndex;
    Property& p = properties_[name];
    if (p.type != type) {
        p = Property{};
        p.type = type;
    }
    const auto i = static_cast<std::size_t>(index);
    switch (type) {
        case Type::Int:
            if (p.ints.size() <= i) p.ints.resize(i + 1);
            p.ints[i] = *static_cast<const int*>(value);
            break;
        case Type::Double:
            if (p.doubles.size() <= i) p.doubles.resize(i + 1);
            p.doubles[i] = *static_cast<const double*>(value);
            break;
        case Type::String:
            if (p.strings.size() <= i) p.strings.resize(i + 1);
            // Copies the C string into a `std::string`, so the plug-in's buffer need not outlive
            // the call.
            p.strings[i] = *static_cast<const char* const*>(value);
            break;
        case Type::Pointer:
            if (p.pointers.size() <= i) p.pointers.resize(i + 1);
            p.pointers[i] = *static_cast<void* const*>(value);
            break;
    }
    return kStatOK;
}

// Reports the value count of the property's own type. A missing name gives unknown.
Status PropertySet::Dimension(const char* name, int* count) const {
    if (!name || !count) return kStatErrBadHandle;
    const Property* p = Find(name);
    if (!p) return kStatErrUnknown;
    switch (p->type) {
        case Type::Int:
            *count = static_cast<int>(p->ints.size());
            break;
        case Type::Double:
            *count = static_cast<int>(p->doubles.size());
            break;
        case Type::String:
            *count = static_cast<int>(p->strings.size());
            break;
        case Type::Pointer:
            *count = static_cast<int>(p->pointers.size());
            break;
    }
    return kStatOK;
}

// Nothing is actually reset. The call reports success for a name that exists and unknown
// otherwise.
Status PropertySet::Reset(const char* name) {
    return name && Has(name) ? kStatOK : kStatErrUnknown;
}

// ---- parameters and clips --------------------------------------------------------------

std::vector<double> Param::ValueAt(Time time) const {
    // With no keys the static `value` applies. Outside the keyed range the first or last key
    // holds. `upper_bound` finds the first key strictly after `time`, so a time equal to an inner
    // key gets f = 0 and that key's exact value. For example, keys {0: 0, 10: 10} at time 2.5 give
    // f = 0.25 and a value of 2.5.
    if (keys.empty()) return value;
    if (time <= keys.begin()->first) return keys.begin()->second;
    if (time >= keys.rbegin()->first) return keys.rbegin()->second;
    const auto after = keys.upper_bound(time);
    const auto before = std::prev(after);
    // Choices and booleans step; numbers move linearly between keys.
    if (type != kParamTypeDouble && type != kParamTypeDouble2D) return before->second;
    const double f = (time - before->first) / (after->first - before->first);
    std::vector<double> v(before->second.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = before->second[i] + (after->second[i] - before->second[i]) * f;
    return v;
}

Param* ParamSet::Find(const std::string& name) const {
    // A linear search that returns the first parameter with this name, or null.
    for (const auto& p : params)
        if (p->name == name) return p.get();
    return nullptr;
}

Clip* Effect::FindClip(const std::string& name) const {
    // A linear search that returns the first clip with this name, or null.
    for (const auto& c : clips)
        if (c->name == name) return c.get();
    return nullptr;
}

// Half and short are both two bytes. An unknown depth gives 0.
int BytesPerChannelOf(const std::string& depth) {
    if (depth == kBitDepthByte) return 1;
    if (depth == kBitDepthShort || depth == kBitDepthHalf) return 2;
    if (depth == kBitDepthFloat) return 4;
    return 0;
}

// Any size other than 1 or 2 maps to float, so half is never produced here.
std::string DepthOf(int bytesPerChannel) {
    return bytesPerChannel == 1   ? kBitDepthByte
           : bytesPerChannel == 2 ? kBitDepthShort
                                  : kBitDepthFloat;
}

// ---- the suites ---------------------------------------------------------------------

struct SuiteImpl {
    // Properties.
    static Status SetPointer(PropertySetHandle s, const char* n, int i, void* v) {
        // `Set` reads through a pointer to the value, so the address of the local copy of `v` is
        // passed.
        return s ? PropertySet::From(s)->Set(n, i, PropertySet::Type::Pointer, &v)
                 : kStatErrBadHandle;
    }
    static Status SetString(PropertySetHandle s, const char* n, int i, const char* v) {
        // `Set` dereferences the string, so a null value is refused here as a bad handle.
        return s && v ? PropertySet::From(s)->Set(n, i, PropertySet::Type::String, &v)
                      : kStatErrBadHandle;
    }
    static Status SetDouble(PropertySetHandle s, const char* n, int i, double v) {
        return s ? PropertySet::From(s)->Set(n, i, PropertySet::Type::Double, &v)
                 : kStatErrBadHandle;
    }
    static Status SetInt(PropertySetHandle s, const char* n, int i, int v) {
        return s ? PropertySet::From(s)->Set(n, i, PropertySet::Type::Int, &v) : kStatErrBadHandle;
    }
    // Writes one index at a time and stops at the first failure, keeping earlier writes. Entries
    // beyond `c` survive, unlike the string, double and int N-setters, which replace the whole
    // property with exactly `c` values.
    static Status SetPointerN(PropertySetHandle s, const char* n, int c, void* const* v) {
        for (int i = 0; i < c; ++i)
            if (Status st = SetPointer(s, n, i, v[i])) return st;
        return kStatOK;
    }
    static Status SetStringN(PropertySetHandle s, const char* n, int c, const char* const* v) {
        if (!s || !n) return kStatErrBadHandle;
        // The property is replaced outright: three stored strings and `c` = 2 leave two.
        std::vector<std::string> values(v, v + c);
        PropertySet::From(s)->SetStrings(n, std::move(values));
        return kStatOK;
    }
    static Status SetDoubleN(PropertySetHandle s, const char* n, int c, const double* v) {
        if (!s || !n) return kStatErrBadHandle;
        PropertySet::From(s)->SetDoubles(n, std::vector<double>(v, v + c));
        return kStatOK;
    }
    static Status SetIntN(PropertySetHandle s, const char* n, int c, const int* v) {
        if (!s || !n) return kStatErrBadHandle;
        PropertySet::From(s)->SetInts(n, std::vector<int>(v, v + c));
        return kStatOK;
    }
    static Status GetPointer(PropertySetHandle s, const char* n, int i, void** v) {
        // Type checks happen in `PropertySet::Get`, so a string property read as a pointer returns
        // a value error.
        return s ? PropertySet::From(s)->Get(n, i, PropertySet::Type::Pointer, v)
                 : kStatErrBadHandle;
    }
    static Status GetString(PropertySetHandle s, const char* n, int i, char** v) {
        return s ? PropertySet::From(s)->Get(n, i, PropertySet::Type::String, v)
                 : kStatErrBadHandle;
    }
    static Status GetDouble(PropertySetHandle s, const char* n, int i, double* v) {
        return s ? PropertySet::From(s)->Get(n, i, PropertySet::Type::Double, v)
                 : kStatErrBadHandle;
    }
    static Status GetInt(PropertySetHandle s, const char* n, int i, int* v) {
        return s ? PropertySet::From(s)->Get(n, i, PropertySet::Type::Int, v) : kStatErrBadHandle;
    }
    static Status GetPointerN(PropertySetHandle s, const char* n, int c, void** v) {
        // The N-getters stop at the first failing index, and outputs before it are already
        // written.
        for (int i = 0; i < c; ++i)
            if (Status st = GetPointer(s, n, i, &v[i])) return st;
        return kStatOK;
    }
    static Status GetStringN(PropertySetHandle s, const char* n, int c, char** v) {
        for (int i = 0; i < c; ++i)
            if (Status st = GetString(s, n, i, &v[i])) return st;
        return kStatOK;
    }
    static Status GetDoubleN(PropertySetHandle s, const char* n, int c, double* v) {
        for (int i = 0; i < c; ++i)
            if (Status st = GetDouble(s, n, i, &v[i])) return st;
        return kStatOK;
    }
    static Status GetIntN(PropertySetHandle s, const char* n, int c, int* v) {
        for (int i = 0; i < c; ++i)
            if (Status st = GetInt(s, n, i, &v[i])) return st;
        return kStatOK;
    }
    static Status Reset(PropertySetHandle s, const char* n) {
        // Forwards to `PropertySet::Reset`, which changes nothing.
        return s ? PropertySet::From(s)->Reset(n) : kStatErrBadHandle;
    }
    static Status Dimension(PropertySetHandle s, const char* n, int* c) {
        return s ? PropertySet::From(s)->Dimension(n, c) : kStatErrBadHandle;
    }

    // Image effects.
    static Status GetPropertySet(ImageEffectHandle e, PropertySetHandle* p) {
        if (!e || !p) return kStatErrBadHandle;
        *p = EffectOf(e)->props.Handle();
        return kStatOK;
    }
    static Status GetParamSet(ImageEffectHandle e, ParamSetHandle* p) {
        if (!e || !p) return kStatErrBadHandle;
        *p = reinterpret_cast<ParamSetHandle>(&EffectOf(e)->params);
        return kStatOK;
    }
    // A duplicate name gives exists. New clips start as not optional and not a mask. The props
    // handle is taken before the move, which is sound because the `unique_ptr` keeps the `Clip` in
    // place.
    static Status ClipDefine(ImageEffectHandle e, const char* name, PropertySetHandle* p) {
        if (!e || !name || !p) return kStatErrBadHandle;
        Effect* effect = EffectOf(e);
        if (effect->FindClip(name)) return kStatErrExists;
        auto clip = std::make_unique<Clip>();
        clip->name = name;
        clip->effect = effect;
        clip->props.SetStrings(kPropName, {name});
        clip->props.SetInts(kPropClipOptional, {0});
        clip->props.SetInts(kPropClipIsMask, {0});
        *p = clip->props.Handle();
        effect->clips.push_back(std::move(clip));
        return kStatOK;
    }
    static Status ClipGetHandle(ImageEffectHandle e, const char* name, ImageClipHandle* c,
                                PropertySetHandle* p) {
        if (!e || !name || !c) return kStatErrBadHandle;
        Clip* clip = EffectOf(e)->FindClip(name);
        if (!clip) return kStatErrUnknown;
        *c = reinterpret_cast<ImageClipHandle>(clip);
        // The property-set output is optional, while the clip handle output is required.
        if (p) *p = clip->props.Handle();
        return kStatOK;
    }
    static Status ClipGetPropertySet(ImageClipHandle c, PropertySetHandle* p) {
        if (!c || !p) return kStatErrBadHandle;
        *p = ClipOf(c)->props.Handle();
        return kStatOK;
    }
    static Status ClipGetImage(ImageClipHandle c, Time time, const RectD* region,
                               PropertySetHandle* out);
    // An unknown or already released handle gives bad handle, so a double release is caught rather
    // than freeing twice. Erasing the entry frees the image's props and pixel storage.
    static Status ClipReleaseImage(PropertySetHandle image) {
        std::lock_guard<std::mutex> lock(ImagesLock());
        auto it = Images().find(PropertySet::From(image));
        if (it == Images().end()) return kStatErrBadHandle;
        it->second->host->outstandingImages_.fetch_sub(1);
        Images().erase(it);
        return kStatOK;
    }
    static Status ClipGetRegionOfDefinition(ImageClipHandle c, Time, RectD* bounds) {
        if (!c || !bounds) return kStatErrBadHandle;
        *bounds = ClipOf(c)->regionOfDefinition;
        return kStatOK;
    }
    // Counts every call. With limit 2, calls 1 and 2 return 0 and call 3 onward return 1. A
    // negative limit never aborts.
    static int Abort(ImageEffectHandle e) {
        if (!e) return 0;
        Effect* effect = EffectOf(e);
        const int calls = effect->abortCalls.fetch_add(1) + 1;
        const int limit = effect->abortAfterCalls.load();
        return limit >= 0 && calls > limit ? 1 : 0;
    }
    // The bytes never move, so locking only counts locks and hands out the same address each time.
    struct Memory {
        std::vector<std::uint8_t> bytes;
        int locks = 0;
    };
    // Each handle is a heap `Memory` owned by the plug-in until it calls `ImageMemoryFree`.
    static Status ImageMemoryAlloc(ImageEffectHandle, std::size_t n, ImageMemoryHandle* m) {
        if (!m) return kStatErrBadHandle;
        auto* memory = new Memory;
        memory->bytes.resize(n);
        *m = reinterpret_cast<ImageMemoryHandle>(memory);
        return kStatOK;
    }
    static Status ImageMemoryFree(ImageMemoryHandle m) {
        delete reinterpret_cast<Memory*>(m);
        return kStatOK;
    }
    static Status ImageMemoryLock(ImageMemoryHandle m, void** p) {
        if (!m || !p) return kStatErrBadHandle;
        auto* memory = reinterpret_cast<Memory*>(m);
        ++memory->locks;
        *p = memory->bytes.data();
        return kStatOK;
    }
    static Status ImageMemoryUnlock(ImageMemoryHandle m) {
        if (!m) return kStatErrBadHandle;
        auto* memory = reinterpret_cast<Memory*>(m);
        // Extra unlocks stop at zero rather than going negative.
        if (memory->locks > 0) --memory->locks;
        return kStatOK;
    }

    // Parameters.
    static Status ParamDefine(ParamSetHandle s, const char* type, const char* name,
                              PropertySetHandle* p) {
        // Only double, 2D double, choice, boolean and group parameters are accepted; any other
        // type gives unknown. The defaults are a label equal to the name, an empty parent, and
        // animation for every type except groups.
        if (!s || !type || !name) return kStatErrBadHandle;
        ParamSet* set = ParamSetOf(s);
        if (set->Find(name)) return kStatErrExists;
        const std::string t = type;
        if (t != kParamTypeDouble && t != kParamTypeDouble2D && t != kParamTypeChoice &&
            t != kParamTypeBoolean && t != kParamTypeGroup)
            return kStatErrUnknown;
        auto param = std::make_unique<Param>();
        param->name = name;
        param->type = t;
        param->props.SetStrings(kParamPropType, {t});
        param->props.SetStrings(kPropName, {name});
        param->props.SetStrings(kPropLabel, {name});
        param->props.SetInts(kParamPropAnimates, {t == kParamTypeGroup ? 0 : 1});
        param->props.SetStrings(kParamPropParent, {""});
        if (p) *p = param->props.Handle();
        set->params.push_back(std::move(param));
        return kStatOK;
    }
    static Status ParamGetHandle(ParamSetHandle s, const char* name, ParamHandle* h,
                                 PropertySetHandle* p) {
        if (!s || !name || !h) return kStatErrBadHandle;
        Param* param = ParamSetOf(s)->Find(name);
        if (!param) return kStatErrUnknown;
        *h = reinterpret_cast<ParamHandle>(param);
        if (p) *p = param->props.Handle();
        return kStatOK;
    }
    static Status ParamSetGetPropertySet(ParamSetHandle s, PropertySetHandle* p) {
        if (!s || !p) return kStatErrBadHandle;
        *p = ParamSetOf(s)->props.Handle();
        return kStatOK;
    }
    static Status ParamGetPropertySet(ParamHandle h, PropertySetHandle* p) {
        if (!h || !p) return kStatErrBadHandle;
        *p = ParamOf(h)->props.Handle();
        return kStatOK;
    }
    // Doubles and 2D doubles take one `double*` per stored component, so a 2D value needs two
    // pointers. Choice and boolean take a single `int*`, truncated from the stored double, with 0
    // when empty. Groups have no value.
    static Status WriteValue(const Param& param, const std::vector<double>& v, va_list args) {
        if (param.type == kParamTypeDouble || param.type == kParamTypeDouble2D) {
            for (double x : v) *va_arg(args, double*) = x;
        } else if (param.type == kParamTypeChoice || param.type == kParamTypeBoolean) {
            *va_arg(args, int*) = static_cast<int>(v.empty() ? 0 : v[0]);
        } else {
            return kStatErrUnsupported;
        }
        return kStatOK;
    }
    static Status ParamGetValue(ParamHandle h, ...) {
        if (!h) return kStatErrBadHandle;
        va_list args;
        va_start(args, h);
        // Without a time, the value is the one at time 0, so keyed parameters give their time-0
        // value even during a render at another time.
        const Status s = WriteValue(*ParamOf(h), ParamOf(h)->ValueAt(0), args);
        va_end(args);
        return s;
    }
    static Status ParamGetValueAtTime(ParamHandle h, Time time, ...) {
        if (!h) return kStatErrBadHandle;
        va_list args;
        va_start(args, time);
        const Status s = WriteValue(*ParamOf(h), ParamOf(h)->ValueAt(time), args);
        va_end(args);
        return s;
    }
    // Placeholders for suite entries the host does not implement, matched by signature.
    static Status Unsupported(ParamHandle, ...) { return kStatErrUnsupported; }
    static Status UnsupportedAt(ParamHandle, Time, ...) { return kStatErrUnsupported; }
    static Status UnsupportedIntegral(ParamHandle, Time, Time, ...) { return kStatErrUnsupported; }
    // Counts keys set through `SetKey`. The key-time and key-index queries that would walk them
    // return unsupported.
    static Status NumKeys(ParamHandle h, unsigned int* n) {
        if (!h || !n) return kStatErrBadHandle;
        *n = static_cast<unsigned>(ParamOf(h)->keys.size());
        return kStatOK;
    }
    static Status KeyTime(ParamHandle, unsigned int, Time*) { return kStatErrUnsupported; }
    static Status KeyIndex(ParamHandle, Time, int, int*) { return kStatErrUnsupported; }
    static Status DeleteKey(ParamHandle, Time) { return kStatErrUnsupported; }
    static Status DeleteAllKeys(ParamHandle) { return kStatErrUnsupported; }
    static Status Copy(ParamHandle, ParamHandle, Time, const RangeD*) {
        return kStatErrUnsupported;
    }
    // Edit brackets are accepted and ignored.
    static Status EditBegin(ParamSetHandle, const char*) { return kStatOK; }
    static Status EditEnd(ParamSetHandle) { return kStatOK; }

    // Memory.
    static Status MemoryAlloc(void*, std::size_t n, void** p) {
        if (!p) return kStatErrBadHandle;
        *p = std::malloc(n ? n : 1);
        return *p ? kStatOK : kStatErrMemory;
    }
    static Status MemoryFree(void* p) {
        std::free(p);
        return kStatOK;
    }

    // Threads.
    static Status MultiThread(ThreadFunctionV1* f, unsigned int n, void* arg) {
        // A count of 0 means one thread per hardware core, at least 1. All `n` calls run on new
        // threads and none on the calling thread, and the call returns only after each has joined.
        if (!f) return kStatErrBadHandle;
        if (n == 0) n = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < n; ++i)
            threads.emplace_back([=] {
                // Each worker tags its thread-local slot so that `ThreadIndex` and `IsSpawned`
                // answer correctly inside `f`.
                threadSlot = ThreadSlot{i, true};
                f(i, n, arg);
            });
        for (auto& t : threads) t.join();
        return kStatOK;
    }
    static Status NumCPUs(unsigned int* n) {
        if (!n) return kStatErrBadHandle;
        *n = std::max(1u, std::thread::hardware_concurrency());
        return kStatOK;
    }
    static Status ThreadIndex(unsigned int* i) {
        if (!i) return kStatErrBadHandle;
        *i = threadSlot.index;
        return kStatOK;
    }
    static int IsSpawned() { return threadSlot.spawned ? 1 : 0; }
    // The creating thread takes the mutex `count` times. The mutex is recursive, so counts above
    // one do not deadlock, and the same number of unlocks from that thread are needed to free it.
    static Status MutexCreate(MutexHandle* m, int count) {
        if (!m) return kStatErrBadHandle;
        auto* mutex = new std::recursive_mutex;
        for (int i = 0; i < count; ++i) mutex->lock();
        *m = reinterpret_cast<MutexHandle>(mutex);
        return kStatOK;
    }
    static Status MutexDestroy(MutexHandle m) {
        delete reinterpret_cast<std::recursive_mutex*>(m);
        return kStatOK;
    }
    static Status MutexLock(MutexHandle m) {
        reinterpret_cast<std::recursive_mutex*>(m)->lock();
        return kStatOK;
    }
    static Status MutexUnLock(MutexHandle m) {
        reinterpret_cast<std::recursive_mutex*>(m)->unlock();
        return kStatOK;
    }
    static Status MutexTryLock(MutexHandle m) {
        // Fails only when another thread holds the mutex; the holding thread succeeds again
        // because the mutex is recursive.
        return reinterpret_cast<std::recursive_mutex*>(m)->try_lock() ? kStatOK : kStatFailed;
    }

    // Messages.
    static Status Message(void* handle, const char* type, const char* id, const char* format, ...) {
        if (!format) return kStatFailed;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        Effect* effect = static_cast<Effect*>(handle);
        if (effect && effect->host)
            effect->host->AddMessage(std::string(type ? type : "") + ": " + (id ? id : "") + ": " +
                                     text);
        return kStatOK;
    }

    static const void* Fetch(PropertySetHandle host, const char* name, int version);
};

namespace {

// Aggregate initialisation is positional, so this order must follow the fields of
// `PropertySuiteV1`.
const PropertySuiteV1 kPropertySuiteImpl{
    SuiteImpl::SetPointer,  SuiteImpl::SetString,  SuiteImpl::SetDouble,  SuiteImpl::SetInt,
    SuiteImpl::SetPointerN, SuiteImpl::SetStringN, SuiteImpl::SetDoubleN, SuiteImpl::SetIntN,
    SuiteImpl::GetPointer,  SuiteImpl::GetString,  SuiteImpl::GetDouble,  SuiteImpl::GetInt,
    SuiteImpl::GetPointerN, SuiteImpl::GetStringN, SuiteImpl::GetDoubleN, SuiteImpl::GetIntN,
    SuiteImpl::Reset,       SuiteImpl::Dimension};

const ImageEffectSuiteV1 kImageEffectSuiteImpl{SuiteImpl::GetPropertySet,
                                               SuiteImpl::GetParamSet,
                                               SuiteImpl::ClipDefine,
                                               SuiteImpl::ClipGetHandle,
                                               SuiteImpl::ClipGetPropertySet,
                                               SuiteImpl::ClipGetImage,
                                               SuiteImpl::ClipReleaseImage,
                                               SuiteImpl::ClipGetRegionOfDefinition,
                                               SuiteImpl::Abort,
                                               SuiteImpl::ImageMemoryAlloc,
                                               SuiteImpl::ImageMemoryFree,
                                               SuiteImpl::ImageMemoryLock,
                                               SuiteImpl::ImageMemoryUnlock};

// Positional like the other tables. The unsupported entries fill slots whose signatures they
// match.
const ParameterSuiteV1 kParameterSuiteImpl{SuiteImpl::ParamDefine,
                                           SuiteImpl::ParamGetHandle,
                                           SuiteImpl::ParamSetGetPropertySet,
                                           SuiteImpl::ParamGetPropertySet,
                                           SuiteImpl::ParamGetValue,
                                           SuiteImpl::ParamGetValueAtTime,
                                           SuiteImpl::UnsupportedAt,
                                           SuiteImpl::UnsupportedIntegral,
                                           SuiteImpl::Unsupported,
                                           SuiteImpl::UnsupportedAt,
                                           SuiteImpl::NumKeys,
                                           SuiteImpl::KeyTime,
                                           SuiteImpl::KeyIndex,
                                           SuiteImpl::DeleteKey,
                                           SuiteImpl::DeleteAllKeys,
                                           SuiteImpl::Copy,
                                           SuiteImpl::EditBegin,
                                           SuiteImpl::EditEnd};

const MemorySuiteV1 kMemorySuiteImpl{SuiteImpl::MemoryAlloc, SuiteImpl::MemoryFree};

const MultiThreadSuiteV1 kMultiThreadSuiteImpl{
    SuiteImpl::MultiThread, SuiteImpl::NumCPUs,     SuiteImpl::ThreadIndex,
    SuiteImpl::IsSpawned,   SuiteImpl::MutexCreate, SuiteImpl::MutexDestroy,
    SuiteImpl::MutexLock,   SuiteImpl::MutexUnLock, SuiteImpl::MutexTryLock};

const MessageSuiteV1 kMessageSuiteImpl{SuiteImpl::Message};

}  // namespace

// Serves version 1 of the six suites only. Other names or versions give null. The host handle is
// checked only for being non-null.
const void* SuiteImpl::Fetch(PropertySetHandle host, const char* name, int version) {
    if (!host || !name || version != 1) return nullptr;
    const std::string n = name;
    if (n == kPropertySuite) return &kPropertySuiteImpl;
    if (n == kImageEffectSuite) return &kImageEffectSuiteImpl;
    if (n == kParameterSuite) return &kParameterSuiteImpl;
    if (n == kMemorySuite) return &kMemorySuiteImpl;
    if (n == kMultiThreadSuite) return &kMultiThreadSuiteImpl;
    if (n == kMessageSuite) return &kMessageSuiteImpl;
    return nullptr;
}

// The requested region is ignored: input clips get their whole picture at the current scale, and
// the output gets the whole render window. The unique identifier is clip name and time, so two
// fetches at one time share it.
Status SuiteImpl::ClipGetImage(ImageClipHandle c, Time time, const RectD*, PropertySetHandle* out) {
    if (!c || !out) return kStatErrBadHandle;
    *out = nullptr;
    Clip* clip = ClipOf(c);
    auto image = std::make_unique<Image>();
    PropertySet& p = image->props;
    const std::string clipDepth = clip->props.String(kPropPixelDepth);
    const std::string premultiplication = clip->props.String(kPropPreMultiplication);
    // A clip with no premultiplication set is reported as unpremultiplied.
    p.SetStrings(kPropPreMultiplication,
                 {premultiplication.empty() ? kImageUnPreMultiplied : premultiplication});
    p.SetDoubles(kPropPixelAspectRatio, {clip->props.Double(kPropPixelAspectRatio, 0, 1)});
    p.SetStrings(kPropImageField, {"OfxFieldNone"});
    p.SetStrings(kPropUniqueIdentifier, {clip->name + "@" + std::to_string(time)});
    p.SetDoubles(kPropRenderScale, {1, 1});

    if (clip->name == kClipOutput) {
        OutputTarget* target = currentOutput;
        // A request for the output image must come from the thread running the render, and for the
        // instance being rendered; anything else fails.
        if (!target || target->instance != clip->effect) return kStatFailed;
        p.SetStrings(kPropPixelDepth, {clipDepth});
        p.SetStrings(kPropComponents, {kComponentRGBA});
        p.SetInts(kPropImageBounds,
                  {target->bounds.x1, target->bounds.y1, target->bounds.x2, target->bounds.y2});
        // For example, with height 3, stride 40 and top-down rows, the data pointer sits at offset
        // 80 and row bytes are -40: bound row y1 is at 80 and row y1 + 2 is at 0.
        const int height = target->bounds.y2 - target->bounds.y1;
        // The first row of the bounds (the bottom one) is the last in memory when rows
        // run top-down.
        std::uint8_t* bottom =
            target->storage->data() +
            (target->topDown ? target->stride * static_cast<std::size_t>(height - 1) : 0);
        p.SetPointer(kPropImageData, bottom);
        p.SetInts(kPropImageRowBytes, {target->topDown ? -static_cast<int>(target->stride)
                                                       : static_cast<int>(target->stride)});
    } else {
        // Withheld images, a clip never connected, or a picture source returning null all make the
        // fetch fail.
        if (clip->withholdImages || !clip->pictureAt) return kStatFailed;
        const Picture* picture = clip->pictureAt(time);
        if (!picture) return kStatFailed;
        // Inputs are reduced to the scale of the render running on this thread, and to full size
        // outside a render.
        const PointD scale = currentOutput ? currentOutput->renderScale : PointD{1, 1};
        // The region of definition in whole pixels at scale 1; only its origin is used, scaled
        // separately below.
        const RectI full = PixelsOf(clip->regionOfDefinition, PointD{1, 1}, 1);
        // A 5 x 4 picture at scale 0.5 becomes 3 x 2.
        const int w = ScaledSize(picture->width, scale.x);
        const int h = ScaledSize(picture->height, scale.y);
        const int x1 = static_cast<int>(std::floor(full.x1 * scale.x + 1e-6));
        const int y1 = static_cast<int>(std::floor(full.y1 * scale.y + 1e-6));
        const bool topDown = clip->topDownImages;
        const std::size_t pixelBytes = picture->PixelBytes();
        const std::size_t stride = pixelBytes * static_cast<std::size_t>(w);
        image->storage.resize(stride * static_cast<std::size_t>(h));
        // Memory holds rows top-down when topDown, else bottom-up.
        for (int j = 0; j < h; ++j) {
            // Nearest-pixel source row j * height / h, in 64-bit to avoid overflow. Height 5 with
            // h = 3 picks rows 0, 1 and 3. `max(h, 1)` only guards the division.
            const int sy = static_cast<int>(std::int64_t{j} * picture->height / std::max(h, 1));
            const std::uint8_t* from = picture->TopRow(sy);
            // `j` counts from the top, so bottom-up memory stores it at row h - 1 - j.
            const int memoryRow = topDown ? j : h - 1 - j;
            std::uint8_t* to = image->storage.data() + stride * static_cast<std::size_t>(memoryRow);
            for (int i = 0; i < w; ++i) {
                // Source columns follow the same nearest-pixel rule as rows.
                const int sx = static_cast<int>(std::int64_t{i} * picture->width / std::max(w, 1));
                std::memcpy(to + pixelBytes * static_cast<std::size_t>(i),
                            from + pixelBytes * static_cast<std::size_t>(sx), pixelBytes);
            }
        }
        // A clip's `imageDepth` overrides the depth implied by the picture's own channel size.
        p.SetStrings(kPropPixelDepth, {clip->imageDepth.empty() ? DepthOf(picture->bytesPerChannel)
                                                                : clip->imageDepth});
        // One-channel pictures are offered as alpha; all others as RGBA.
        p.SetStrings(kPropComponents,
                     {picture->components == 1 ? kComponentAlpha : kComponentRGBA});
        p.SetInts(kPropImageBounds, {x1, y1, x1 + w, y1 + h});
        // `max(h - 1, 0)` keeps the offset inside the buffer when the scaled height is 0.
        std::uint8_t* bottom =
            image->storage.data() +
            (topDown ? stride * static_cast<std::size_t>(std::max(h - 1, 0)) : 0);
        p.SetPointer(kPropImageData, bottom);
        p.SetInts(kPropImageRowBytes,
                  {topDown ? -static_cast<int>(stride) : static_cast<int>(stride)});
    }
    // The `Image` itself does not move when its `unique_ptr` goes into the map, so this handle
    // stays valid until release.
    PropertySet* handle = &image->props;
    image->host = clip->effect->host;
    {
        std::lock_guard<std::mutex> lock(ImagesLock());
        Images()[handle] = std::move(image);
    }
    // Incremented only once the image is registered, and balanced by `ClipReleaseImage`.
    clip->effect->host->outstandingImages_.fetch_add(1);
    *out = handle->Handle();
    return kStatOK;
}

// ---- the host -------------------------------------------------------------------------

TestHost::TestHost() {
    // The plug-in reaches the suites only through this record, so it must be filled in before
    // `setHost` is called in `Load`.
    hostRecord_.host = hostProps_.Handle();
    hostRecord_.fetchSuite = &SuiteImpl::Fetch;
    hostProps_.SetStrings(kPropName, {"org.quivera.testhost"});
    hostProps_.SetStrings(kPropLabel, {"Quivera test host"});
    hostProps_.SetInts(kPropAPIVersion, {1, 4});
    hostProps_.SetStrings(kPropSupportedContexts, {kContextFilter, kContextGeneral});
    hostProps_.SetStrings(kPropSupportedPixelDepths,
                          {kBitDepthByte, kBitDepthShort, kBitDepthFloat});
    hostProps_.SetStrings(kPropSupportedComponents, {kComponentRGBA, kComponentAlpha});
    hostProps_.SetInts(kPropSupportsMultiResolution, {1});
    hostProps_.SetInts(kPropSupportsTiles, {1});
    hostProps_.SetInts(kPropTemporalClipAccess, {1});
    // Multiple clip depths are declared unsupported, consistent with `CreateInstance` giving every
    // clip the same depth.
    hostProps_.SetInts(kPropSupportsMultipleClipDepths, {0});
    hostProps_.SetInts(kPropSupportsMultipleClipPARs, {0});
}

TestHost::~TestHost() {
    // Destroys any remaining instances and unloads the plug-in before the library is closed.
    Unload();
}

// Strips trailing separators, takes the last path component, and drops a ".bundle" ending. For
// example, "/x/Blur.ofx.bundle/" becomes "/x/Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx". A
// name that is exactly ".bundle" is kept whole.
std::string TestHost::BinaryOfBundle(const std::string& bundle) {
    std::string path = bundle;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string suffix = ".bundle";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.resize(name.size() - suffix.size());
#ifdef _WIN32
    return path + "/Contents/Win64/" + name;
#else
    return path + "/Contents/Linux-x86-64/" + name;
#endif
}

// Only the first plug-in the binary exports is used. `setHost` runs before the load action, which
// may answer OK or reply-default. The describe action must return OK and fills `descriptor_`. If a
// later step fails, the library stays open until `Unload`.
bool TestHost::Load(const std::string& binary, std::string& error) {
#ifdef _WIN32
    // A full path, and the binary's own folder first for anything it imports.
    const std::wstring wide(binary.begin(), binary.end());
    wchar_t full[MAX_PATH * 4];
    // The result is the length written, or the size needed when the buffer is too small, so only 0
    // < n < capacity means a usable full path.
    const DWORD n = GetFullPathNameW(wide.c_str(), MAX_PATH * 4, full, nullptr);
    HMODULE module = n > 0 && n < MAX_PATH * 4
                         ? LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)
                         : nullptr;
    if (!module) {
        error = "cannot load " + binary + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    library_ = module;
    auto symbol = [&](const char* name) {
        return reinterpret_cast<void*>(GetProcAddress(module, name));
    };
#else
    // RTLD_NOW resolves every symbol at load, so unresolved imports fail here rather than
    // mid-render. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    library_ = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        error = dlerror();
        return false;
    }
    auto symbol = [&](const char* name) { return dlsym(library_, name); };
#endif
    auto count = reinterpret_cast<int (*)()>(symbol("OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<PluginRecord* (*)(int)>(symbol("OfxGetPlugin"));
    if (!count || !get) {
        error = binary + " exports no OfxGetNumberOfPlugins or OfxGetPlugin";
        return false;
    }
    pluginCount_ = count();
    plugin_ = pluginCount_ > 0 ? get(0) : nullptr;
    // The plug-in must name the image effect API at the expected version and give both entry
    // points before anything is sent to it.
    if (!plugin_ || !plugin_->pluginApi ||
        std::strcmp(plugin_->pluginApi, kImageEffectPluginApi) != 0 ||
        plugin_->apiVersion != kImageEffectPluginApiVersion || !plugin_->setHost ||
        !plugin_->mainEntry) {
        error = "no image effect plug-in of API version 1 in " + binary;
        return false;
    }
    plugin_->setHost(&hostRecord_);
    if (Status s = Send(kActionLoad, nullptr, nullptr, nullptr);
        s != kStatOK && s != kStatReplyDefault) {
        error = "the load action failed with " + std::to_string(s);
        return false;
    }
    descriptor_ = std::make_unique<Effect>();
    descriptor_->host = this;
    if (Status s = Send(kActionDescribe, HandleOf(descriptor_.get()), nullptr, nullptr);
        s != kStatOK) {
        error = "the describe action failed with " + std::to_string(s);
        return false;
    }
    return true;
}

void TestHost::Unload() {
    while (!instances_.empty()) DestroyInstance(instances_.back().get());
    // The unload action is sent while the library is still open; the library is closed last.
    if (plugin_) Send(kActionUnload, nullptr, nullptr, nullptr);
    plugin_ = nullptr;
    contextDescriptors_.clear();
    descriptor_.reset();
    if (library_) {
#ifdef _WIN32
        FreeLibrary(static_cast<HMODULE>(library_));
#else
        dlclose(library_);
#endif
        library_ = nullptr;
    }
}

Status TestHost::Send(const char* action, const void* handle, PropertySet* in, PropertySet* out) {
    // Any action sent before a successful `Load` or after `Unload` returns fatal.
    if (!plugin_) return kStatErrFatal;
    return plugin_->mainEntry(action, handle, in ? in->Handle() : nullptr,
                              out ? out->Handle() : nullptr);
}

const void* TestHost::FetchSuite(const char* name, int version) const {
    // `Handle()` is non-const, and `Fetch` only checks the handle for null.
    return SuiteImpl::Fetch(const_cast<PropertySet&>(hostProps_).Handle(), name, version);
}

void TestHost::AddMessage(std::string text) {
    // Plug-in threads may send messages during a render, so the list is locked.
    std::lock_guard<std::mutex> lock(messagesLock_);
    messages_.push_back(std::move(text));
}

std::vector<std::string> TestHost::Messages() const {
    std::lock_guard<std::mutex> lock(messagesLock_);
    // Returns a copy made under the lock, so callers may read it while rendering continues.
    return messages_;
}

// Needs a successful `Load`, since it copies `descriptor_`'s props. The context goes both in the
// action's input and on the effect. The descriptor is kept only when the action returns OK, and a
// repeat call replaces it.
Status TestHost::DescribeInContext(const std::string& context) {
    auto effect = std::make_unique<Effect>();
    effect->host = this;
    effect->props = descriptor_->props;
    PropertySet in;
    in.SetStrings(kPropContext, {context});
    effect->props.SetStrings(kPropContext, {context});
    const Status s = Send(kActionDescribeInContext, HandleOf(effect.get()), &in, nullptr);
    if (s == kStatOK) contextDescriptors_[context] = std::move(effect);
    return s;
}

Effect* TestHost::ContextDescriptor(const std::string& context) {
    const auto it = contextDescriptors_.find(context);
    return it == contextDescriptors_.end() ? nullptr : it->second.get();
}

// Returns null when the context was never described or the create action fails; on failure the
// instance is removed without a destroy action. The instance is owned by `instances_` before the
// action, so the plug-in's create code sees a live effect.
Effect* TestHost::CreateInstance(const std::string& context, const std::string& depth,
                                 double frameRate, double firstFrame) {
    Effect* descriptor = ContextDescriptor(context);
    if (!descriptor) return nullptr;
    auto instance = std::make_unique<Effect>();
    instance->host = this;
    instance->props = descriptor->props;
    instance->props.SetStrings(kPropContext, {context});
    instance->props.SetDoubles(kPropProjectSize, {projectSize_.x, projectSize_.y});
    instance->props.SetDoubles(kPropProjectOffset, {0, 0});
    instance->props.SetDoubles(kPropProjectExtent, {projectSize_.x, projectSize_.y});
    instance->props.SetDoubles(kPropProjectPixelAspectRatio, {1});
    instance->props.SetDoubles(kPropFrameRate, {frameRate});
    // The frame range is 1000 frames from `firstFrame`.
    instance->props.SetDoubles(kPropFrameRange, {firstFrame, firstFrame + 1000});
    for (const auto& d : descriptor->params.params) {
        auto p = std::make_unique<Param>();
        p->name = d->name;
        p->type = d->type;
        p->props = d->props;
        const PropertySet::Property* dflt = d->props.Find(kParamPropDefault);
        // Double defaults are copied, and int defaults from choices and booleans are widened to
        // doubles.
        if (dflt && dflt->type == PropertySet::Type::Double) p->value = dflt->doubles;
        if (dflt && dflt->type == PropertySet::Type::Int)
            for (int v : dflt->ints) p->value.push_back(v);
        // Normalised 2D defaults become canonical coordinates from the current project size, so
        // `SetProjectSize` must come first. For example, (0.5, 0.5) in a 1920 x 1080 project gives
        // (960, 540).
        if (p->type == kParamTypeDouble2D && p->value.size() == 2 &&
            d->props.String(kParamPropDefaultCoordinateSystem) == kParamCoordinatesNormalised) {
            p->value[0] *= projectSize_.x;
            p->value[1] *= projectSize_.y;
        }
        instance->params.params.push_back(std::move(p));
    }
    for (const auto& d : descriptor->clips) {
        auto c = std::make_unique<Clip>();
        c->name = d->name;
        c->effect = instance.get();
        c->props = d->props;
        // Every clip gets the same depth, RGBA components and straight colour; only the output
        // starts connected.
        c->props.SetStrings(kPropPixelDepth, {depth});
        c->props.SetStrings(kPropUnmappedDepth, {depth});
        c->props.SetStrings(kPropComponents, {kComponentRGBA});
        c->props.SetStrings(kPropUnmappedComponents, {kComponentRGBA});
        c->props.SetStrings(kPropPreMultiplication, {kImageUnPreMultiplied});
        c->props.SetDoubles(kPropPixelAspectRatio, {1});
        c->props.SetDoubles(kPropFrameRate, {frameRate});
        c->props.SetDoubles(kPropFrameRange, {firstFrame, firstFrame + 1000});
        c->props.SetInts(kPropClipConnected, {c->name == kClipOutput ? 1 : 0});
        c->props.SetInts(kPropContinuousSamples, {0});
        instance->clips.push_back(std::move(c));
    }
    Effect* raw = instance.get();
    instances_.push_back(std::move(instance));
    if (Send(kActionCreateInstance, HandleOf(raw), nullptr, nullptr) != kStatOK) {
        instances_.pop_back();
        return nullptr;
    }
    return raw;
}

Status TestHost::DestroyInstance(Effect* instance) {
    const auto it = std::find_if(instances_.begin(), instances_.end(),
                                 [&](const auto& p) { return p.get() == instance; });
    if (it == instances_.end()) return kStatErrBadHandle;
    // The instance is erased whatever the destroy action returns.
    const Status s = Send(kActionDestroyInstance, HandleOf(instance), nullptr, nullptr);
    instances_.erase(it);
    return s;
}

void TestHost::SetParam(Effect* instance, const std::string& name, std::vector<double> value) {
    Param* p = instance->params.Find(name);
    if (!p) return;
    p->value = std::move(value);
    // Clearing keys matters because `ValueAt` ignores `value` whenever any key exists.
    p->keys.clear();
}

void TestHost::SetKey(Effect* instance, const std::string& name, Time time,
                      std::vector<double> value) {
    // Once a parameter has any key, keys override its static value at every time.
    if (Param* p = instance->params.Find(name)) p->keys[time] = std::move(value);
}

void TestHost::Connect(Effect* instance, const std::string& clipName,
                       std::shared_ptr<const Picture> picture, PointD origin, bool topDown) {
    Clip* clip = instance->FindClip(clipName);
    if (!clip) return;
    // The lambda keeps the `shared_ptr`, so the picture lives as long as the clip holds the
    // lambda. Every time gets the same picture.
    clip->pictureAt = [picture](Time) { return picture.get(); };
    const double par = clip->props.Double(kPropPixelAspectRatio, 0, 1);
    // Canonical x is pixel x times the clip's aspect ratio. For example, origin (10, 0), width 100
    // and aspect 2 give x from 20 to 220.
    clip->regionOfDefinition = RectD{origin.x * par, origin.y, (origin.x + picture->width) * par,
                                     origin.y + picture->height};
    clip->props.SetInts(kPropClipConnected, {1});
    clip->topDownImages = topDown;
}

void TestHost::Disconnect(Effect* instance, const std::string& clipName) {
    if (Clip* clip = instance->FindClip(clipName)) {
        clip->pictureAt = nullptr;
        // Clearing the region as well as the picture source makes a later region query see an
        // empty input.
        clip->regionOfDefinition = RectD{0, 0, 0, 0};
        clip->props.SetInts(kPropClipConnected, {0});
    }
}

// The reply is pre-filled with each clip's current components, depth and aspect ratio, and the
// source's premultiplication. Only premultiplication and frame-varying are read back, and only on
// OK or reply-default; per-clip answers are ignored.
Status TestHost::ClipPreferences(Effect* instance) {
    PropertySet out;
    Clip* source = instance->FindClip(kClipSource);
    for (const auto& c : instance->clips) {
        out.SetStrings(std::string("OfxImageClipPropComponents_") + c->name,
                       {c->props.String(kPropComponents)});
        out.SetStrings(std::string("OfxImageClipPropDepth_") + c->name,
                       {c->props.String(kPropPixelDepth)});
        out.SetDoubles(std::string("OfxImageClipPropPAR_") + c->name,
                       {c->props.Double(kPropPixelAspectRatio, 0, 1)});
    }
    out.SetStrings(kPropPreMultiplication,
                   {source ? source->props.String(kPropPreMultiplication) : kImageUnPreMultiplied});
    out.SetInts(kPropFrameVarying, {0});
    out.SetDoubles(kPropFrameRate, {instance->props.Double(kPropFrameRate, 0, 24)});
    const Status s = Send(kActionGetClipPreferences, HandleOf(instance), nullptr, &out);
    if (s == kStatOK || s == kStatReplyDefault) {
        if (Clip* output = instance->FindClip(kClipOutput))
            output->props.SetStrings(kPropPreMultiplication, {out.String(kPropPreMultiplication)});
        instance->props.SetInts(kPropFrameVarying, {out.Int(kPropFrameVarying)});
    }
    return s;
}

// The source clip's region is the default answer. Any status other than OK, including
// reply-default, returns that default.
Status TestHost::RegionOfDefinition(Effect* instance, Time time, PointD scale, RectD& rod) {
    PropertySet in, out;
    in.SetDoubles(kPropTime, {time});
    in.SetDoubles(kPropRenderScale, {scale.x, scale.y});
    const Clip* source = instance->FindClip(kClipSource);
    const RectD dflt = source ? source->regionOfDefinition : RectD{0, 0, 0, 0};
    out.SetDoubles(kPropRegionOfDefinition, {dflt.x1, dflt.y1, dflt.x2, dflt.y2});
    const Status s = Send(kActionGetRegionOfDefinition, HandleOf(instance), &in, &out);
    rod = s == kStatOK ? out.Rect(kPropRegionOfDefinition) : dflt;
    return s;
}

// Each input clip's region defaults to the requested one. Results are read back whatever the
// status, so clips the plug-in leaves alone keep that default.
Status TestHost::RegionsOfInterest(Effect* instance, Time time, PointD scale, const RectD& region,
                                   std::map<std::string, RectD>& regions) {
    PropertySet in, out;
    in.SetDoubles(kPropTime, {time});
    in.SetDoubles(kPropRenderScale, {scale.x, scale.y});
    in.SetDoubles(kPropRegionOfInterest, {region.x1, region.y1, region.x2, region.y2});
    for (const auto& c : instance->clips) {
        if (c->name == kClipOutput) continue;
        out.SetDoubles(kPropClipRegionOfInterestPrefix + c->name,
                       {region.x1, region.y1, region.x2, region.y2});
    }
    const Status s = Send(kActionGetRegionsOfInterest, HandleOf(instance), &in, &out);
    for (const auto& c : instance->clips)
        if (c->name != kClipOutput)
            regions[c->name] = out.Rect(kPropClipRegionOfInterestPrefix + c->name);
    return s;
}

// Asks for the region of definition, then regions of interest (recorded only), and derives the
// pixel window. It allocates the output filled with `outputFill`, points this thread's target at
// it for the render action, and copies the rows into a top-down picture without padding. The copy
// happens even when the render fails, so the fill shows through.
RenderResult TestHost::RenderOnly(Effect* instance, const RenderRequest& request) {
    RenderResult result;
    RegionOfDefinition(instance, request.time, request.renderScale, result.regionOfDefinition);
    RegionsOfInterest(instance, request.time, request.renderScale, result.regionOfDefinition,
                      result.regionsOfInterest);
    const Clip* output = instance->FindClip(kClipOutput);
    const double par = output ? output->props.Double(kPropPixelAspectRatio, 0, 1) : 1;
    const RectI rod = PixelsOf(result.regionOfDefinition, request.renderScale, par);
    // A request window counts only when non-empty; otherwise the whole region of definition at
    // this scale is rendered.
    const bool windowGiven =
        request.window.x1 < request.window.x2 && request.window.y1 < request.window.y2;
    const RectI window = windowGiven ? request.window : rod;
    result.bounds = window;
    const int bpc = BytesPerChannelOf(output ? output->props.String(kPropPixelDepth) : "");
    const int width = std::max(window.x2 - window.x1, 0);
    const int height = std::max(window.y2 - window.y1, 0);
    std::vector<std::uint8_t> storage;
    OutputTarget target;
    target.instance = instance;
    target.bounds = window;
    // For example, width 3 at two bytes per channel with 8 bytes of padding gives a stride of 3 *
    // 4 * 2 + 8 = 32.
    target.stride = static_cast<std::size_t>(width) * 4 * bpc +
                    static_cast<std::size_t>(request.outputRowPadding);
    target.topDown = request.topDownOutput;
    target.bytesPerChannel = bpc;
    target.renderScale = request.renderScale;
    storage.assign(target.stride * static_cast<std::size_t>(height), request.outputFill);
    target.storage = &storage;

    PropertySet in;
    in.SetDoubles(kPropTime, {request.time});
    in.SetStrings(kPropFieldToRender, {request.field});
    in.SetInts(kPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
    in.SetDoubles(kPropRenderScale, {request.renderScale.x, request.renderScale.y});
    in.SetInts(kPropSequentialRenderStatus, {0});
    in.SetInts(kPropInteractiveRenderStatus, {0});
    // Restoring the previous target lets a render nested on the same thread hand back its caller's
    // output.
    OutputTarget* previous = currentOutput;
    currentOutput = &target;
    result.status = Send(kActionRender, HandleOf(instance), &in, nullptr);
    currentOutput = previous;

    result.output.width = width;
    result.output.height = height;
    result.output.bytesPerChannel = bpc;
    result.output.bytes.resize(result.output.RowBytes() * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Top row of the picture: the last row of the bounds.
        const int memoryRow = request.topDownOutput ? row : height - 1 - row;
        std::memcpy(result.output.TopRow(row),
                    storage.data() + target.stride * static_cast<std::size_t>(memoryRow),
                    result.output.RowBytes());
    }
    return result;
}

// Wraps one `RenderOnly` in begin and end sequence actions for a single frame; the statuses of
// those two actions are ignored.
RenderResult TestHost::Render(Effect* instance, const RenderRequest& request) {
    PropertySet sequence;
    sequence.SetDoubles(kPropFrameRange, {request.time, request.time});
    sequence.SetDoubles(kPropFrameStep, {1});
    sequence.SetInts(kPropIsInteractive, {0});
    sequence.SetDoubles(kPropRenderScale, {request.renderScale.x, request.renderScale.y});
    sequence.SetInts(kPropSequentialRenderStatus, {0});
    sequence.SetInts(kPropInteractiveRenderStatus, {0});
    Send(kActionBeginSequenceRender, HandleOf(instance), &sequence, nullptr);
    RenderResult result = RenderOnly(instance, request);
    Send(kActionEndSequenceRender, HandleOf(instance), &sequence, nullptr);
    return result;
}

}  // namespace quivera::ofx_test
