#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// The OpenFX bundle's crash reports carry the effect's name and version.
const CrashReportIdentity kCrashReportIdentity{
    identity::kName, identity::kVersionMajor, identity::kVersionMinor, identity::kVersionBuild, 64};

}  // namespace quivera
