#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

namespace quivera {

// The host's own guard (for its own probes) never reports; should it ever, it names itself,
// with the version of the effect it ships with.
const CrashReportIdentity kCrashReportIdentity{"quivera-render", identity::kVersionMajor,
                                               identity::kVersionMinor, identity::kVersionBuild,
                                               64};

}  // namespace quivera
