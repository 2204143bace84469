// Pins the layout of every OpenFX record the host and the plug-in share. The numbers are
// those the standard's own headers give, measured by a probe compiled on them with the
// native x86-64 compiler and with x86_64-w64-mingw32 (both give the same numbers). A
// member that drifts breaks the build: our test host shares these declarations and could
// never notice.
#include <cstddef>

#include "effect/ofx/ofx_api.h"

namespace quivera::ofx {
namespace {

// Checks at compile time the size of each shared OpenFX record and the offset of its members,
// along with the numeric status codes, so the declarations in ofx_api.h cannot drift from what a
// host expects. Each check is a static_assert in an anonymous namespace: it emits no code, and a
// mismatch stops compilation. The suite records are tables of function pointers, so with 8-byte
// pointers each member's offset is its position times 8 and each size is the member count times 8.
// The pointer-size check comes first because every later number assumes it.
static_assert(sizeof(void*) == 8, "the OpenFX bundle is built for 64-bit hosts only");
// RectI is four 32-bit ints (16 bytes) and RectD four doubles (32), so a host reading either by
// its own layout sees the same coordinates.
static_assert(sizeof(Time) == 8 && sizeof(RectD) == 32 && sizeof(RectI) == 16 &&
              sizeof(PointD) == 16 && sizeof(RangeD) == 16);

static_assert(sizeof(HostRecord) == 16);
// The host handle sits first and fetchSuite right after it, 8 bytes on, with no padding between.
static_assert(offsetof(HostRecord, host) == 0 && offsetof(HostRecord, fetchSuite) == 8);

static_assert(sizeof(PluginRecord) == 48);
// The two version numbers take 4 bytes each (24 and 28), so together they fill one 8-byte slot and
// setHost stays aligned at 32 without padding.
static_assert(offsetof(PluginRecord, pluginApi) == 0 && offsetof(PluginRecord, apiVersion) == 8 &&
              offsetof(PluginRecord, pluginIdentifier) == 16 &&
              offsetof(PluginRecord, pluginVersionMajor) == 24 &&
              offsetof(PluginRecord, pluginVersionMinor) == 28 &&
              offsetof(PluginRecord, setHost) == 32 && offsetof(PluginRecord, mainEntry) == 40);

static_assert(sizeof(PropertySuiteV1) == 144);
// The suite holds 18 function pointers at 8-byte steps: propGetDimension, the 18th, sits at 136
// and ends at 144, the struct's size.
static_assert(offsetof(PropertySuiteV1, propSetPointer) == 0 &&
              offsetof(PropertySuiteV1, propSetString) == 8 &&
              offsetof(PropertySuiteV1, propSetDouble) == 16 &&
              offsetof(PropertySuiteV1, propSetInt) == 24 &&
              offsetof(PropertySuiteV1, propSetPointerN) == 32 &&
              offsetof(PropertySuiteV1, propSetStringN) == 40 &&
              offsetof(PropertySuiteV1, propSetDoubleN) == 48 &&
              offsetof(PropertySuiteV1, propSetIntN) == 56 &&
              offsetof(PropertySuiteV1, propGetPointer) == 64 &&
              offsetof(PropertySuiteV1, propGetString) == 72 &&
              offsetof(PropertySuiteV1, propGetDouble) == 80 &&
              offsetof(PropertySuiteV1, propGetInt) == 88 &&
              offsetof(PropertySuiteV1, propGetPointerN) == 96 &&
              offsetof(PropertySuiteV1, propGetStringN) == 104 &&
              offsetof(PropertySuiteV1, propGetDoubleN) == 112 &&
              offsetof(PropertySuiteV1, propGetIntN) == 120 &&
              offsetof(PropertySuiteV1, propReset) == 128 &&
              offsetof(PropertySuiteV1, propGetDimension) == 136);

static_assert(sizeof(ImageEffectSuiteV1) == 104);
// The suite has 13 entries, with abort at 64 and imageMemoryUnlock last at 96, giving 104 bytes.
static_assert(offsetof(ImageEffectSuiteV1, getPropertySet) == 0 &&
              offsetof(ImageEffectSuiteV1, getParamSet) == 8 &&
              offsetof(ImageEffectSuiteV1, clipDefine) == 16 &&
              offsetof(ImageEffectSuiteV1, clipGetHandle) == 24 &&
              offsetof(ImageEffectSuiteV1, clipGetPropertySet) == 32 &&
              offsetof(ImageEffectSuiteV1, clipGetImage) == 40 &&
              offsetof(ImageEffectSuiteV1, clipReleaseImage) == 48 &&
              offsetof(ImageEffectSuiteV1, clipGetRegionOfDefinition) == 56 &&
              offsetof(ImageEffectSuiteV1, abort) == 64 &&
              offsetof(ImageEffectSuiteV1, imageMemoryAlloc) == 72 &&
              offsetof(ImageEffectSuiteV1, imageMemoryFree) == 80 &&
              offsetof(ImageEffectSuiteV1, imageMemoryLock) == 88 &&
              offsetof(ImageEffectSuiteV1, imageMemoryUnlock) == 96);

static_assert(sizeof(ParameterSuiteV1) == 144);
// The same rule holds here: paramEditEnd, the 18th pointer, sits at 136 and closes the 144 bytes.
// An entry reordered or dropped in the header moves every later offset and fails here.
static_assert(offsetof(ParameterSuiteV1, paramDefine) == 0 &&
              offsetof(ParameterSuiteV1, paramGetHandle) == 8 &&
              offsetof(ParameterSuiteV1, paramSetGetPropertySet) == 16 &&
              offsetof(ParameterSuiteV1, paramGetPropertySet) == 24 &&
              offsetof(ParameterSuiteV1, paramGetValue) == 32 &&
              offsetof(ParameterSuiteV1, paramGetValueAtTime) == 40 &&
              offsetof(ParameterSuiteV1, paramGetDerivative) == 48 &&
              offsetof(ParameterSuiteV1, paramGetIntegral) == 56 &&
              offsetof(ParameterSuiteV1, paramSetValue) == 64 &&
              offsetof(ParameterSuiteV1, paramSetValueAtTime) == 72 &&
              offsetof(ParameterSuiteV1, paramGetNumKeys) == 80 &&
              offsetof(ParameterSuiteV1, paramGetKeyTime) == 88 &&
              offsetof(ParameterSuiteV1, paramGetKeyIndex) == 96 &&
              offsetof(ParameterSuiteV1, paramDeleteKey) == 104 &&
              offsetof(ParameterSuiteV1, paramDeleteAllKeys) == 112 &&
              offsetof(ParameterSuiteV1, paramCopy) == 120 &&
              offsetof(ParameterSuiteV1, paramEditBegin) == 128 &&
              offsetof(ParameterSuiteV1, paramEditEnd) == 136);

static_assert(sizeof(MemorySuiteV1) == 16);
// The suite is two pointers, memoryAlloc then memoryFree, for 16 bytes.
static_assert(offsetof(MemorySuiteV1, memoryAlloc) == 0 &&
              offsetof(MemorySuiteV1, memoryFree) == 8);

static_assert(sizeof(MultiThreadSuiteV1) == 72);
// Four thread queries come first, then five mutex calls; mutexTryLock at 64 plus its 8 bytes gives
// 72.
static_assert(offsetof(MultiThreadSuiteV1, multiThread) == 0 &&
              offsetof(MultiThreadSuiteV1, multiThreadNumCPUs) == 8 &&
              offsetof(MultiThreadSuiteV1, multiThreadIndex) == 16 &&
              offsetof(MultiThreadSuiteV1, multiThreadIsSpawnedThread) == 24 &&
              offsetof(MultiThreadSuiteV1, mutexCreate) == 32 &&
              offsetof(MultiThreadSuiteV1, mutexDestroy) == 40 &&
              offsetof(MultiThreadSuiteV1, mutexLock) == 48 &&
              offsetof(MultiThreadSuiteV1, mutexUnLock) == 56 &&
              offsetof(MultiThreadSuiteV1, mutexTryLock) == 64);

// The message entry is the only pointer and fills all 8 bytes.
static_assert(sizeof(MessageSuiteV1) == 8 && offsetof(MessageSuiteV1, message) == 0);

// Status codes the host and the plug-in exchange.
static_assert(kStatOK == 0 && kStatFailed == 1 && kStatErrFatal == 2 && kStatErrUnknown == 3 &&
              kStatErrMissingHostFeature == 4 && kStatErrUnsupported == 5 && kStatErrExists == 6 &&
              kStatErrFormat == 7 && kStatErrMemory == 8 && kStatErrBadHandle == 9 &&
              kStatErrBadIndex == 10 && kStatErrValue == 11 && kStatReplyYes == 12 &&
              kStatReplyNo == 13 && kStatReplyDefault == 14 && kStatErrImageFormat == 1000);

}  // namespace
}  // namespace quivera::ofx
