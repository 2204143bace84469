#include "common/crashreport/crash_report.h"

namespace quivera {

// The frei0r build reports escaping exceptions of its work items under this name.
const CrashReportIdentity kCrashReportIdentity{"Quivera frei0r", QUIVERA_VERSION_MAJOR,
                                               QUIVERA_VERSION_MINOR, QUIVERA_VERSION_BUILD, 64};

}  // namespace quivera
