// Shared between the C++ side of the Windows guard and its per-architecture frame code.
#pragma once

#include "common/crashreport/guard.h"

namespace quivera {

struct GuardFrameData {
    GuardFilter filter;
    bool reported;  // the filter has already seen the exception that ended the body
};

// The guarded call: registers a frame-based exception handler for the duration of
// body(argument). Returns 0 when the body returned normally, 1 when the handler ended it.
extern "C" int QvSehCall(GuardBody body, void* argument, GuardFrameData* data);

}  // namespace quivera
