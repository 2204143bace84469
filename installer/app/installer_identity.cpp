#include "common/crashreport/crash_report.h"

namespace quivera {

// Crash dumps and messages of the installer carry this name and version.
const CrashReportIdentity kCrashReportIdentity{"Nimbrel", 2, 2, 2100, 20};

}  // namespace quivera
