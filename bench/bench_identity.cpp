#include "crash_report.h"

// The benchmarks report their own faults under this name.
const CrashReportIdentity kCrashReportIdentity{"quivera-bench", 1, 0, 31, 64};
