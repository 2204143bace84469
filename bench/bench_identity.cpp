#include "crash_report.h"
#include "effect_identity.h"

// The benchmarks report their own faults under this name.
const CrashReportIdentity kCrashReportIdentity{"quivera-bench", effect::kVersionMajor,
                                               effect::kVersionMinor, effect::kVersionBuild, 64};
