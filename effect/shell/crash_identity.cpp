#include "crash_report.h"

// Dumps are named "Quivera_v1.0.31-...".
const CrashReportIdentity kCrashReportIdentity{"Quivera", 1, 0, 31, 64};
