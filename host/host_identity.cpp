#include "crash_report.h"

// The host's own guard (for its own probes) never reports; should it ever, it names itself.
const CrashReportIdentity kCrashReportIdentity{"quivera-render", 1, 0, 31, 64};
