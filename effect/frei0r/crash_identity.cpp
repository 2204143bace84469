#include "crash_report.h"

// The frei0r build reports escaping exceptions of its work items under this name.
const CrashReportIdentity kCrashReportIdentity{"Quivera frei0r", QUIVERA_VERSION_MAJOR,
                                               QUIVERA_VERSION_MINOR, QUIVERA_VERSION_BUILD, 64};
