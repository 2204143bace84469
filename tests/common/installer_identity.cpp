#include "crash_report.h"

// The crash guard's own tests run under the installer's identity, the second
// deliverable that links it.
const CrashReportIdentity kCrashReportIdentity{"Nimbrel", 2, 2, 2100, 20};
