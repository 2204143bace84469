#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// Crash dumps and messages of the installer carry this name and version.
const CrashReportIdentity kCrashReportIdentity{
    identity::installer::kName, identity::installer::kVersionMajor,
    identity::installer::kVersionMinor, identity::installer::kVersionBuild, 20};

}  // namespace quivera
