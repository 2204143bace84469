#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// The benchmarks report their own faults under this name.
const CrashReportIdentity kCrashReportIdentity{
    "quivera-bench", identity::kVersionMajor, identity::kVersionMinor, identity::kVersionBuild, 64};

}  // namespace quivera
