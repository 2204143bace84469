#include "crash_report.h"

// Test programs that host the module report their own faults under this name.
const CrashReportIdentity kCrashReportIdentity{"quivera-test", 1, 0, 31, 64};
