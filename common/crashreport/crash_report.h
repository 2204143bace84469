// Crash reporting shared by the plug-in and the installer.
//
// Every deliverable that links this library defines kCrashReportIdentity once; the
// report names its dumps and messages after that identity.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quivera {

struct CrashReportIdentity {
    const char* name;  // application name, ASCII ("Quivera", "Nimbrel")
    int major;
    int minor;
    int build;
    std::size_t tagCapacity;  // wide characters for the application tag, terminator included
};

extern const CrashReportIdentity kCrashReportIdentity;

#ifdef _WIN32
// The exception filter behind every guard: writes a minidump into
// "<Documents>\Orvalen\Error Logs" (or the temporary folder when there is no documents
// folder), tells the user where it lies and returns EXCEPTION_EXECUTE_HANDLER.
// `pointers` may be null; the dump then carries no exception record.
LONG WINAPI WriteCrashReport(EXCEPTION_POINTERS* pointers);
#endif

}  // namespace quivera
