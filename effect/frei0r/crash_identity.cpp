#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// The frei0r build reports escaping exceptions of its work items under this name.
const CrashReportIdentity kCrashReportIdentity{QUIVERA_IDENTITY_NAME " frei0r",
                                               identity::kVersionMajor, identity::kVersionMinor,
                                               identity::kVersionBuild, 64};

}  // namespace quivera
