#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// Dumps are named after the effect and its version ("Quivera_v1.0.31-...").
const CrashReportIdentity kCrashReportIdentity{
    identity::kName, identity::kVersionMajor, identity::kVersionMinor, identity::kVersionBuild, 64};

}  // namespace quivera
