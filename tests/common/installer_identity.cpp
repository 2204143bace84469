#include "common/crashreport/crash_report.h"

namespace quivera {

// The crash guard's own tests run under the installer's identity, the second
// deliverable that links it.
const CrashReportIdentity kCrashReportIdentity{"Nimbrel", 2, 2, 2100, 20};

}  // namespace quivera
