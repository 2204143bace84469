// A small OpenFX host of our own, for tests: it loads a bundle the way hosts do
// (dlopen / LoadLibrary, OfxGetNumberOfPlugins, OfxGetPlugin, setHost, load, describe,
// describe in context), creates instances with clips and parameters, and renders frames
// through the actions a host sends (regions of definition and interest, clip
// preferences, begin / render / end sequence), with the property, image effect,
// parameter, memory, multithread and message suites behind them.
//
// Images are RGBA with rows bottom-up (or top-down with negative row bytes, as a host may
// keep them), in the depth and premultiplication a test chooses; the host can withhold an
// image, hand a clip in a depth the plug-in did not ask for, and abort a render.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "effect/ofx/ofx_api.h"

namespace quivera::ofx_test {

using ofx::PointD;
using ofx::RectD;
using ofx::RectI;
using ofx::Status;
using ofx::Time;

// A set of named properties, each a list of ints, doubles, strings or pointers.
class PropertySet {
public:
    enum class Type { Int, Double, String, Pointer };
    struct Property {
        Type type = Type::Int;
        std::vector<int> ints;
        std::vector<double> doubles;
        std::vector<std::string> strings;
        std::vector<void*> pointers;
    };

    void SetInts(const std::string& name, std::vector<int> values);
    void SetDoubles(const std::string& name, std::vector<double> values);
    void SetStrings(const std::string& name, std::vector<std::string> values);
    void SetPointer(const std::string& name, void* value);

    bool Has(const std::string& name) const { return properties_.count(name) != 0; }
    const Property* Find(const std::string& name) const;
    int Int(const std::string& name, int index = 0, int fallback = 0) const;
    double Double(const std::string& name, int index = 0, double fallback = 0) const;
    std::string String(const std::string& name, int index = 0) const;
    std::vector<std::string> Strings(const std::string& name) const;
    RectD Rect(const std::string& name) const;

    ofx::PropertySetHandle Handle() { return reinterpret_cast<ofx::PropertySetHandle>(this); }
    static PropertySet* From(ofx::PropertySetHandle h) { return reinterpret_cast<PropertySet*>(h); }

    // For the suite: typed access with the standard's status codes.
    Status Get(const char* name, int index, Type type, void* value);
    Status Set(const char* name, int index, Type type, const void* value);
    Status Dimension(const char* name, int* count) const;
    Status Reset(const char* name);

    const std::map<std::string, Property>& All() const { return properties_; }

private:
    std::map<std::string, Property> properties_;
};

// An RGBA picture in an OpenFX depth: what a host holds for a clip at a time.
struct Picture {
    int width = 0;
    int height = 0;
    int bytesPerChannel = 1;  // 1, 2 or 4 (float)
    int components = 4;       // 4 RGBA, 1 alpha
    // Rows top-down in memory order, tightly packed.
    std::vector<std::uint8_t> bytes;

    std::size_t PixelBytes() const {
        return static_cast<std::size_t>(components) * bytesPerChannel;
    }
    std::size_t RowBytes() const { return PixelBytes() * static_cast<std::size_t>(width); }
    std::uint8_t* TopRow(int row) {
        return bytes.data() + RowBytes() * static_cast<std::size_t>(row);
    }
    const std::uint8_t* TopRow(int row) const {
        return bytes.data() + RowBytes() * static_cast<std::size_t>(row);
    }
};

class TestHost;
struct Effect;

struct Param {
    std::string name;
    std::string type;
    PropertySet props;
    std::vector<double> value;  // one per component; choices and booleans as whole numbers
    std::map<Time, std::vector<double>> keys;
    std::vector<double> ValueAt(Time time) const;
};

struct ParamSet {
    PropertySet props;
    std::vector<std::unique_ptr<Param>> params;
    Param* Find(const std::string& name) const;
};

struct Clip {
    std::string name;
    PropertySet props;
    Effect* effect = nullptr;
    // Host side, instances only: the picture at a time (input clips), where it lies in
    // pixels of the frame, and what the host does when asked for it.
    std::function<const Picture*(Time)> pictureAt;
    RectD regionOfDefinition{0, 0, 0, 0};  // canonical
    bool withholdImages = false;           // clipGetImage fails (kStatFailed)
    std::string imageDepth;                // depth of the images handed out; "" the clip's
    bool topDownImages = false;            // rows top-down in memory, negative row bytes
};

struct Effect {
    TestHost* host = nullptr;
    PropertySet props;
    ParamSet params;
    std::vector<std::unique_ptr<Clip>> clips;
    Clip* FindClip(const std::string& name) const;

    std::atomic<int> abortAfterCalls{-1};  // abort() answers 1 after this many calls; -1 never
    std::atomic<int> abortCalls{0};
};

// What one render asks of the host and what it gets back.
struct RenderRequest {
    Time time = 0;
    PointD renderScale{1, 1};
    std::string field = "OfxFieldNone";
    // The render window in pixels of the frame; empty: the output's region of definition.
    RectI window{0, 0, 0, 0};
    bool topDownOutput = false;  // output rows top-down in memory, negative row bytes
    int outputRowPadding = 0;
    std::uint8_t outputFill = 0xA5;  // every byte of the output image before rendering
};

struct RenderResult {
    Status status = ofx::kStatOK;
    RectD regionOfDefinition{0, 0, 0, 0};  // what the effect answered
    RectI bounds{0, 0, 0, 0};              // the output image's, pixels of the frame
    Picture output;                        // the output image, rows top-down
    std::map<std::string, RectD> regionsOfInterest;
};

class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // The binary inside a bundle folder (".../Name.ofx.bundle") for this platform.
    static std::string BinaryOfBundle(const std::string& bundle);

    // Loads the binary, finds its plug-in and sends setHost, load and describe. False,
    // with `error`, when any step fails.
    bool Load(const std::string& binary, std::string& error);
    // Sends unload and closes the binary.
    void Unload();

    int PluginCount() const { return pluginCount_; }
    const ofx::PluginRecord* Plugin() const { return plugin_; }
    Effect& Descriptor() { return *descriptor_; }

    // Sends describe-in-context for one context; returns its status.
    Status DescribeInContext(const std::string& context);
    Effect* ContextDescriptor(const std::string& context);

    // The project's size in canonical coordinates (from the origin) for instances created
    // from now on.
    void SetProjectSize(PointD size) { projectSize_ = size; }

    // Creates an instance of a context the plug-in described: clips and parameters as
    // described, parameters at their defaults (a normalised default of a position placed
    // in the project), clips in `depth` with RGBA components, straight alpha, pixel
    // aspect 1, `frameRate` and frames from `firstFrame` on.
    Effect* CreateInstance(const std::string& context, const std::string& depth,
                           double frameRate = 24, double firstFrame = 0);
    Status DestroyInstance(Effect* instance);

    // Sets a parameter's value (all components) and removes its keys.
    void SetParam(Effect* instance, const std::string& name, std::vector<double> value);
    void SetKey(Effect* instance, const std::string& name, Time time, std::vector<double> value);

    // Connects an input clip to a picture for every time (rows top-down, RGBA) lying with
    // its bottom-left corner at `origin` (pixels of the full-resolution frame); `topDown`
    // hands its images out with negative row bytes. A picture is made at each render
    // scale as the host would (nearest pixel).
    void Connect(Effect* instance, const std::string& clip, std::shared_ptr<const Picture> picture,
                 ofx::PointD origin = {0, 0}, bool topDown = false);
    void Disconnect(Effect* instance, const std::string& clip);

    // The clip preferences action, then its answers applied to the output clip.
    Status ClipPreferences(Effect* instance);
    Status RegionOfDefinition(Effect* instance, Time time, PointD renderScale, RectD& rod);
    Status RegionsOfInterest(Effect* instance, Time time, PointD renderScale, const RectD& region,
                             std::map<std::string, RectD>& regions);
    // Begin sequence, render, end sequence for one frame.
    RenderResult Render(Effect* instance, const RenderRequest& request);
    // The render action alone (several threads may call it at once).
    RenderResult RenderOnly(Effect* instance, const RenderRequest& request);

    // Images handed out and not yet released (must be 0 after every action).
    int OutstandingImages() const { return outstandingImages_.load(); }
    std::vector<std::string> Messages() const;

    // Sends an action to the plug-in's main entry.
    Status Send(const char* action, const void* handle, PropertySet* in, PropertySet* out);

    // For the suites.
    PropertySet& HostProperties() { return hostProps_; }
    const void* FetchSuite(const char* name, int version) const;
    void AddMessage(std::string text);
    std::atomic<int> outstandingImages_{0};

private:
    friend struct SuiteImpl;
    void* library_ = nullptr;
    int pluginCount_ = 0;
    const ofx::PluginRecord* plugin_ = nullptr;
    ofx::HostRecord hostRecord_{};
    PropertySet hostProps_;
    std::unique_ptr<Effect> descriptor_;
    std::map<std::string, std::unique_ptr<Effect>> contextDescriptors_;
    std::vector<std::unique_ptr<Effect>> instances_;
    PointD projectSize_{1920, 1080};
    mutable std::mutex messagesLock_;
    std::vector<std::string> messages_;
};

// Depth names and their bytes per channel.
int BytesPerChannelOf(const std::string& depth);
std::string DepthOf(int bytesPerChannel);

}  // namespace quivera::ofx_test
