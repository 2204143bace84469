// The part of the OpenFX image effect interface this plug-in speaks, declared in our own
// words: the two records that connect a plug-in to its host, the function tables
// ("suites") it fetches, the status codes, and the strings that name actions,
// properties and values.
//
// Hosts allocate the suites and call through the plug-in record, so their layouts must be
// exactly the standard's on every architecture we ship: ofx_api_layout.cpp pins every size
// and member offset with the numbers the standard's own headers give (x86-64 Linux and
// 64-bit Windows). Strings are the standard's names byte for byte.
#pragma once

#include <cstddef>

namespace quivera::ofx {

using Status = int;

// The main entry point and every suite function answer with one of these codes. The numbers are
// the standard's, because hosts compare them directly.
inline constexpr Status kStatOK = 0;
// This is the general "did not succeed" answer, separate from the specific error codes that
// follow.
inline constexpr Status kStatFailed = 1;
inline constexpr Status kStatErrFatal = 2;
inline constexpr Status kStatErrUnknown = 3;
inline constexpr Status kStatErrMissingHostFeature = 4;
inline constexpr Status kStatErrUnsupported = 5;
inline constexpr Status kStatErrExists = 6;
inline constexpr Status kStatErrFormat = 7;
inline constexpr Status kStatErrMemory = 8;
// A handle that the receiver does not recognise.
inline constexpr Status kStatErrBadHandle = 9;
inline constexpr Status kStatErrBadIndex = 10;
inline constexpr Status kStatErrValue = 11;
// ReplyYes and ReplyNo answer actions that ask a yes-or-no question.
inline constexpr Status kStatReplyYes = 12;
inline constexpr Status kStatReplyNo = 13;
// Tells the host that the plug-in did not handle the action, so the host applies its own default
// behaviour.
inline constexpr Status kStatReplyDefault = 14;
// This value lies outside the 0..14 block above, so it cannot be mistaken for one of the general
// codes.
inline constexpr Status kStatErrImageFormat = 1000;  // an image of a kind the effect cannot take

// Handles are opaque to the plug-in: each points at something only the host knows.
struct PropertySetOpaque;
// These structs are declared but never defined, so a handle cannot be dereferenced. Each handle
// also has its own pointer type, so passing a clip where an effect is expected fails to compile.
struct ImageEffectOpaque;
struct ImageClipOpaque;
struct ImageMemoryOpaque;
struct ParamSetOpaque;
struct ParamOpaque;
struct MutexOpaque;
using PropertySetHandle = PropertySetOpaque*;
using ImageEffectHandle = ImageEffectOpaque*;
using ImageClipHandle = ImageClipOpaque*;
using ImageMemoryHandle = ImageMemoryOpaque*;
using ParamSetHandle = ParamSetOpaque*;
using ParamHandle = ParamOpaque*;
using MutexHandle = MutexOpaque*;

using Time = double;  // in frames of the host's timeline

// A closed range of doubles, for example the frame range that paramCopy takes.
struct RangeD {
    double min, max;
};
// Two doubles in x, y order. The layout must stay as the standard declares it.
struct PointD {
    double x, y;
};
// A 1920 x 1080 image starting at the origin is x1 = 0, y1 = 0, x2 = 1920, y2 = 1080, so the width
// is x2 - x1.
struct RectI {  // x1 <= x < x2, y1 <= y < y2; y grows upwards
    int x1, y1, x2, y2;
};
// The same corners as RectI, in doubles. clipGetImage takes a region of this type and
// clipGetRegionOfDefinition fills one.
struct RectD {
    double x1, y1, x2, y2;
};

// What the host hands the plug-in before anything else.
struct HostRecord {
    PropertySetHandle host;  // the host's own properties
    // The result is cast to the struct that matches the name and version, for example
    // kPropertySuite at version 1 to PropertySuiteV1.
    const void* (*fetchSuite)(PropertySetHandle host, const char* suiteName, int suiteVersion);
};

using EntryPoint = Status(const char* action, const void* handle, PropertySetHandle inArgs,
                          PropertySetHandle outArgs);

// What the plug-in hands the host for each effect it holds (OfxGetPlugin).
struct PluginRecord {
    // kImageEffectPluginApi goes here, and kImageEffectPluginApiVersion goes in apiVersion.
    const char* pluginApi;
    int apiVersion;
    const char* pluginIdentifier;  // reverse domain name, unique among all plug-ins
    unsigned int pluginVersionMajor;
    unsigned int pluginVersionMinor;
    // The host calls this before sending any action, handing over the HostRecord that the suites
    // are fetched from.
    void (*setHost)(HostRecord* host);
    // Every action arrives here: its name from the action strings below, the effect's handle, and
    // the input and output property sets.
    EntryPoint* mainEntry;
};

// Properties are arrays: single calls address one element by index, and the N forms set or get
// `count` elements starting at index 0.
struct PropertySuiteV1 {
    Status (*propSetPointer)(PropertySetHandle set, const char* name, int index, void* value);
    Status (*propSetString)(PropertySetHandle set, const char* name, int index, const char* value);
    Status (*propSetDouble)(PropertySetHandle set, const char* name, int index, double value);
    Status (*propSetInt)(PropertySetHandle set, const char* name, int index, int value);
    Status (*propSetPointerN)(PropertySetHandle set, const char* name, int count,
                              void* const* values);
    Status (*propSetStringN)(PropertySetHandle set, const char* name, int count,
                             const char* const* values);
    Status (*propSetDoubleN)(PropertySetHandle set, const char* name, int count,
                             const double* values);
    Status (*propSetIntN)(PropertySetHandle set, const char* name, int count, const int* values);
    Status (*propGetPointer)(PropertySetHandle set, const char* name, int index, void** value);
    Status (*propGetString)(PropertySetHandle set, const char* name, int index, char** value);
    Status (*propGetDouble)(PropertySetHandle set, const char* name, int index, double* value);
    Status (*propGetInt)(PropertySetHandle set, const char* name, int index, int* value);
    Status (*propGetPointerN)(PropertySetHandle set, const char* name, int count, void** values);
    Status (*propGetStringN)(PropertySetHandle set, const char* name, int count, char** values);
    Status (*propGetDoubleN)(PropertySetHandle set, const char* name, int count, double* values);
    Status (*propGetIntN)(PropertySetHandle set, const char* name, int count, int* values);
    // Returns the property to its default value.
    Status (*propReset)(PropertySetHandle set, const char* name);
    // Reports how many elements the property holds, for example the number of contexts set on an
    // effect.
    Status (*propGetDimension)(PropertySetHandle set, const char* name, int* count);
};

struct ImageEffectSuiteV1 {
    // These two calls turn an effect handle into its property set and its parameter set.
    Status (*getPropertySet)(ImageEffectHandle effect, PropertySetHandle* properties);
    Status (*getParamSet)(ImageEffectHandle effect, ParamSetHandle* params);
    // clipDefine declares a clip by name while the effect is being described. clipGetHandle looks
    // up that clip on a live instance.
    Status (*clipDefine)(ImageEffectHandle effect, const char* name, PropertySetHandle* properties);
    Status (*clipGetHandle)(ImageEffectHandle effect, const char* name, ImageClipHandle* clip,
                            PropertySetHandle* properties);
    Status (*clipGetPropertySet)(ImageClipHandle clip, PropertySetHandle* properties);
    // Each image fetched here must be returned with clipReleaseImage.
    Status (*clipGetImage)(ImageClipHandle clip, Time time, const RectD* region,
                           PropertySetHandle* image);
    Status (*clipReleaseImage)(PropertySetHandle image);
    Status (*clipGetRegionOfDefinition)(ImageClipHandle clip, Time time, RectD* bounds);
    int (*abort)(ImageEffectHandle effect);  // 1 when the host wants the render to stop
    // Host-owned image memory must be locked to get a pointer, unlocked afterwards, and finally
    // freed with imageMemoryFree.
    Status (*imageMemoryAlloc)(ImageEffectHandle effect, std::size_t bytes,
                               ImageMemoryHandle* memory);
    Status (*imageMemoryFree)(ImageMemoryHandle memory);
    Status (*imageMemoryLock)(ImageMemoryHandle memory, void** pointer);
    Status (*imageMemoryUnlock)(ImageMemoryHandle memory);
};

// Values travel through C variadic arguments: a double* per component for double
// parameters, an int* for choices and booleans.
struct ParameterSuiteV1 {
    // The type is one of the kParamType names below, and the name is the parameter's identifier.
    Status (*paramDefine)(ParamSetHandle params, const char* type, const char* name,
                          PropertySetHandle* properties);
    Status (*paramGetHandle)(ParamSetHandle params, const char* name, ParamHandle* param,
                             PropertySetHandle* properties);
    Status (*paramSetGetPropertySet)(ParamSetHandle params, PropertySetHandle* properties);
    Status (*paramGetPropertySet)(ParamHandle param, PropertySetHandle* properties);
    // Variadic arguments are not checked, so the number and type of the pointers must match the
    // parameter: two double* for a 2D double and one int* for a choice.
    Status (*paramGetValue)(ParamHandle param, ...);
    // Time comes before the variadic arguments and is counted in frames.
    Status (*paramGetValueAtTime)(ParamHandle param, Time time, ...);
    Status (*paramGetDerivative)(ParamHandle param, Time time, ...);
    Status (*paramGetIntegral)(ParamHandle param, Time time1, Time time2, ...);
    Status (*paramSetValue)(ParamHandle param, ...);
    Status (*paramSetValueAtTime)(ParamHandle param, Time time, ...);
    Status (*paramGetNumKeys)(ParamHandle param, unsigned int* count);
    Status (*paramGetKeyTime)(ParamHandle param, unsigned int nth, Time* time);
    Status (*paramGetKeyIndex)(ParamHandle param, Time time, int direction, int* index);
    Status (*paramDeleteKey)(ParamHandle param, Time time);
    Status (*paramDeleteAllKeys)(ParamHandle param);
    Status (*paramCopy)(ParamHandle to, ParamHandle from, Time offset, const RangeD* range);
    // These two calls bracket a group of parameter changes made together.
    Status (*paramEditBegin)(ParamSetHandle params, const char* name);
    Status (*paramEditEnd)(ParamSetHandle params);
};

struct MemorySuiteV1 {
    // Memory from here is returned with memoryFree.
    Status (*memoryAlloc)(void* handle, std::size_t bytes, void** data);
    Status (*memoryFree)(void* data);
};

using ThreadFunctionV1 = void(unsigned int threadIndex, unsigned int threadCount, void* argument);

// multiThread runs `function` once per thread, passing indices 0..threadCount-1 and the same
// argument to each.
struct MultiThreadSuiteV1 {
    Status (*multiThread)(ThreadFunctionV1* function, unsigned int threadCount, void* argument);
    Status (*multiThreadNumCPUs)(unsigned int* count);
    Status (*multiThreadIndex)(unsigned int* index);
    int (*multiThreadIsSpawnedThread)();
    // lockCount is the mutex's initial lock count.
    Status (*mutexCreate)(MutexHandle* mutex, int lockCount);
    Status (*mutexDestroy)(MutexHandle mutex);
    Status (*mutexLock)(MutexHandle mutex);
    Status (*mutexUnLock)(MutexHandle mutex);
    Status (*mutexTryLock)(MutexHandle mutex);
};

// The message type is one of the message names at the end of this file, such as kMessageError.
struct MessageSuiteV1 {
    // printf-style: `format` and its arguments.
    Status (*message)(void* handle, const char* type, const char* id, const char* format, ...);
};

// ---- names -----------------------------------------------------------------------------
// Suites, with the version of each that we fetch.
inline constexpr char kPropertySuite[] = "OfxPropertySuite";
// Each suite name is passed to fetchSuite with version 1, to match the V1 structs above.
inline constexpr char kImageEffectSuite[] = "OfxImageEffectSuite";
inline constexpr char kParameterSuite[] = "OfxParameterSuite";
inline constexpr char kMemorySuite[] = "OfxMemorySuite";
inline constexpr char kMultiThreadSuite[] = "OfxMultiThreadSuite";
inline constexpr char kMessageSuite[] = "OfxMessageSuite";

inline constexpr char kImageEffectPluginApi[] = "OfxImageEffectPluginAPI";
inline constexpr int kImageEffectPluginApiVersion = 1;

// Actions.
inline constexpr char kActionLoad[] = "OfxActionLoad";
// Load and Unload bracket the module's life. Describe and then DescribeInContext run before any
// instance is created.
inline constexpr char kActionUnload[] = "OfxActionUnload";
inline constexpr char kActionDescribe[] = "OfxActionDescribe";
// These two actions are sent once for each instance, when it is created and when it is destroyed.
inline constexpr char kActionCreateInstance[] = "OfxActionCreateInstance";
inline constexpr char kActionDestroyInstance[] = "OfxActionDestroyInstance";
inline constexpr char kActionDescribeInContext[] = "OfxImageEffectActionDescribeInContext";
// The plug-in answers with its output bounds in kPropRegionOfDefinition.
inline constexpr char kActionGetRegionOfDefinition[] = "OfxImageEffectActionGetRegionOfDefinition";
// The answers are written per clip, under kPropClipRegionOfInterestPrefix followed by the clip's
// name.
inline constexpr char kActionGetRegionsOfInterest[] = "OfxImageEffectActionGetRegionsOfInterest";
inline constexpr char kActionGetClipPreferences[] = "OfxImageEffectActionGetClipPreferences";
// Lets the plug-in tell the host that its output equals an input, so the render can be skipped.
inline constexpr char kActionIsIdentity[] = "OfxImageEffectActionIsIdentity";
// The render action's arguments include kPropTime, kPropRenderWindow and kPropRenderScale.
inline constexpr char kActionRender[] = "OfxImageEffectActionRender";
// Begin and End bracket the renders of a run of frames.
inline constexpr char kActionBeginSequenceRender[] = "OfxImageEffectActionBeginSequenceRender";
inline constexpr char kActionEndSequenceRender[] = "OfxImageEffectActionEndSequenceRender";

// Properties of any object.
inline constexpr char kPropLabel[] = "OfxPropLabel";
inline constexpr char kPropShortLabel[] = "OfxPropShortLabel";
inline constexpr char kPropLongLabel[] = "OfxPropLongLabel";
inline constexpr char kPropName[] = "OfxPropName";
inline constexpr char kPropTime[] = "OfxPropTime";
inline constexpr char kPropType[] = "OfxPropType";
inline constexpr char kPropPluginDescription[] = "OfxPropPluginDescription";
inline constexpr char kPropVersion[] = "OfxPropVersion";
inline constexpr char kPropVersionLabel[] = "OfxPropVersionLabel";
// A pointer property in which the plug-in keeps each instance's own state, read back with
// propGetPointer.
inline constexpr char kPropInstanceData[] = "OfxPropInstanceData";
inline constexpr char kPropAPIVersion[] = "OfxPropAPIVersion";

// The effect: what it is and what it can do.
inline constexpr char kPropGrouping[] = "OfxImageEffectPluginPropGrouping";
// Takes kContextFilter and kContextGeneral, which are defined below.
inline constexpr char kPropSupportedContexts[] = "OfxImageEffectPropSupportedContexts";
inline constexpr char kPropSupportedPixelDepths[] = "OfxImageEffectPropSupportedPixelDepths";
inline constexpr char kPropSupportedComponents[] = "OfxImageEffectPropSupportedComponents";
inline constexpr char kPropSingleInstance[] = "OfxImageEffectPluginPropSingleInstance";
// Takes kRenderFullySafe, which declares that renders may run concurrently on one instance and
// across instances.
inline constexpr char kPropRenderThreadSafety[] = "OfxImageEffectPluginRenderThreadSafety";
inline constexpr char kPropHostFrameThreading[] = "OfxImageEffectPluginPropHostFrameThreading";
// With multi-resolution support, images may arrive at a render scale other than 1.
inline constexpr char kPropSupportsMultiResolution[] = "OfxImageEffectPropSupportsMultiResolution";
inline constexpr char kPropSupportsTiles[] = "OfxImageEffectPropSupportsTiles";
inline constexpr char kPropTemporalClipAccess[] = "OfxImageEffectPropTemporalClipAccess";
inline constexpr char kPropSupportsMultipleClipDepths[] = "OfxImageEffectPropMultipleClipDepths";
inline constexpr char kPropSupportsMultipleClipPARs[] =
    "OfxImageEffectPropSupportsMultipleClipPARs";
inline constexpr char kPropFieldRenderTwiceAlways[] =
    "OfxImageEffectPluginPropFieldRenderTwiceAlways";
// Whether frames must be rendered in order.
inline constexpr char kPropSequentialRender[] = "OfxImageEffectInstancePropSequentialRender";
inline constexpr char kPropContext[] = "OfxImageEffectPropContext";
inline constexpr char kRenderFullySafe[] = "OfxImageEffectRenderFullySafe";
inline constexpr char kContextFilter[] = "OfxImageEffectContextFilter";
inline constexpr char kContextGeneral[] = "OfxImageEffectContextGeneral";

// The project and the timeline.
inline constexpr char kPropProjectSize[] = "OfxImageEffectPropProjectSize";
inline constexpr char kPropProjectOffset[] = "OfxImageEffectPropProjectOffset";
// The project's extent, in canonical coordinates.
inline constexpr char kPropProjectExtent[] = "OfxImageEffectPropProjectExtent";
// The frame rate, in frames per second.
inline constexpr char kPropFrameRate[] = "OfxImageEffectPropFrameRate";
inline constexpr char kPropFrameRange[] = "OfxImageEffectPropFrameRange";

// Clips.
inline constexpr char kClipSource[] = "Source";
// The output clip's fixed name. kClipSource names the single input clip in the filter context.
inline constexpr char kClipOutput[] = "Output";
inline constexpr char kPropClipOptional[] = "OfxImageClipPropOptional";
// Marks a clip as a mask input.
inline constexpr char kPropClipIsMask[] = "OfxImageClipPropIsMask";
inline constexpr char kPropClipConnected[] = "OfxImageClipPropConnected";
// Whether a clip's content changes from frame to frame.
inline constexpr char kPropFrameVarying[] = "OfxImageEffectFrameVarying";
// Per-clip answers of the regions-of-interest action: this prefix, then the clip's name.
inline constexpr char kPropClipRegionOfInterestPrefix[] = "OfxImageClipPropRoI_";

// Actions' arguments.
inline constexpr char kPropRenderScale[] = "OfxImageEffectPropRenderScale";
// A RectI in pixels, which the render must fill.
inline constexpr char kPropRenderWindow[] = "OfxImageEffectPropRenderWindow";
inline constexpr char kPropRegionOfDefinition[] = "OfxImageEffectPropRegionOfDefinition";
inline constexpr char kPropRegionOfInterest[] = "OfxImageEffectPropRegionOfInterest";

// Images.
inline constexpr char kPropPixelDepth[] = "OfxImageEffectPropPixelDepth";
// Takes kComponentRGBA, kComponentRGB or kComponentAlpha.
inline constexpr char kPropComponents[] = "OfxImageEffectPropComponents";
inline constexpr char kPropPreMultiplication[] = "OfxImageEffectPropPreMultiplication";
// A pointer to the image's pixel at its bounds' lower-left corner.
inline constexpr char kPropImageData[] = "OfxImagePropData";
// A RectI in pixels, with y growing upwards as in RectI.
inline constexpr char kPropImageBounds[] = "OfxImagePropBounds";
// Bytes from one row to the next. The value may be negative when rows run top-down in memory.
inline constexpr char kPropImageRowBytes[] = "OfxImagePropRowBytes";
inline constexpr char kPropPixelAspectRatio[] = "OfxImagePropPixelAspectRatio";
// These three names are the values of kPropPreMultiplication.
inline constexpr char kImagePreMultiplied[] = "OfxImageAlphaPremultiplied";
inline constexpr char kImageUnPreMultiplied[] = "OfxImageAlphaUnPremultiplied";
inline constexpr char kImageOpaque[] = "OfxImageOpaque";
inline constexpr char kBitDepthNone[] = "OfxBitDepthNone";
// Byte, Short, Half and Float are 8-bit, 16-bit integer, 16-bit float and 32-bit float channels.
inline constexpr char kBitDepthByte[] = "OfxBitDepthByte";
inline constexpr char kBitDepthShort[] = "OfxBitDepthShort";
inline constexpr char kBitDepthHalf[] = "OfxBitDepthHalf";
inline constexpr char kBitDepthFloat[] = "OfxBitDepthFloat";
inline constexpr char kComponentRGBA[] = "OfxImageComponentRGBA";
inline constexpr char kComponentRGB[] = "OfxImageComponentRGB";
inline constexpr char kComponentAlpha[] = "OfxImageComponentAlpha";

// Parameters.
inline constexpr char kParamTypeDouble[] = "OfxParamTypeDouble";
inline constexpr char kParamTypeDouble2D[] = "OfxParamTypeDouble2D";
// Its options are listed through kParamPropChoiceOption, one index per option.
inline constexpr char kParamTypeChoice[] = "OfxParamTypeChoice";
inline constexpr char kParamTypeBoolean[] = "OfxParamTypeBoolean";
inline constexpr char kParamTypeGroup[] = "OfxParamTypeGroup";
inline constexpr char kParamPropType[] = "OfxParamPropType";
inline constexpr char kParamPropDefault[] = "OfxParamPropDefault";
inline constexpr char kParamPropMin[] = "OfxParamPropMin";
inline constexpr char kParamPropMax[] = "OfxParamPropMax";
// The display bounds limit only the slider's travel, while Min and Max bound the value itself.
inline constexpr char kParamPropDisplayMin[] = "OfxParamPropDisplayMin";
inline constexpr char kParamPropDisplayMax[] = "OfxParamPropDisplayMax";
inline constexpr char kParamPropDigits[] = "OfxParamPropDigits";
inline constexpr char kParamPropIncrement[] = "OfxParamPropIncrement";
// Takes kParamDoubleTypePlain, kParamDoubleTypeAngle or kParamDoubleTypeXYAbsolute, which tells
// the host how to draw and interpret the value.
inline constexpr char kParamPropDoubleType[] = "OfxParamPropDoubleType";
inline constexpr char kParamDoubleTypePlain[] = "OfxParamDoubleTypePlain";
inline constexpr char kParamDoubleTypeAngle[] = "OfxParamDoubleTypeAngle";
inline constexpr char kParamDoubleTypeXYAbsolute[] = "OfxParamDoubleTypeXYAbsolute";
// With normalised coordinates, 0..1 spans the project. With canonical coordinates, the units are
// canonical pixels.
inline constexpr char kParamPropDefaultCoordinateSystem[] = "OfxParamPropDefaultCoordinateSystem";
inline constexpr char kParamCoordinatesCanonical[] = "OfxParamCoordinatesCanonical";
inline constexpr char kParamCoordinatesNormalised[] = "OfxParamCoordinatesNormalised";
inline constexpr char kParamPropChoiceOption[] = "OfxParamPropChoiceOption";
// The name of the group parameter that this parameter sits under.
inline constexpr char kParamPropParent[] = "OfxParamPropParent";
inline constexpr char kParamPropGroupOpen[] = "OfxParamPropGroupOpen";
inline constexpr char kParamPropAnimates[] = "OfxParamPropAnimates";
inline constexpr char kParamPropHint[] = "OfxParamPropHint";
// The identifier under which scripts address the parameter.
inline constexpr char kParamPropScriptName[] = "OfxParamPropScriptName";
// A disabled parameter is shown but cannot be edited.
inline constexpr char kParamPropEnabled[] = "OfxParamPropEnabled";

// Messages.
inline constexpr char kMessageError[] = "OfxMessageError";

}  // namespace quivera::ofx
