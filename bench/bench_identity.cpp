#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// The benchmarks report their own faults under this name.
const CrashReportIdentity kCrashReportIdentity{"quivera-bench", effect::kVersionMajor,
                                               effect::kVersionMinor, effect::kVersionBuild, 64};

}  // namespace quivera
