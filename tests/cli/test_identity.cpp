#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// Test programs that host the module report their own faults under this name.
const CrashReportIdentity kCrashReportIdentity{
    "quivera-test", identity::kVersionMajor, identity::kVersionMinor, identity::kVersionBuild, 64};

}  // namespace quivera
