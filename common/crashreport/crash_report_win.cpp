// The crash report: a minidump in a per-user folder and a message that names it.
//
// The filter runs on the faulting thread while the exception is being dispatched, so it
// takes no locks and keeps every text in fixed buffers on its own stack.
#include "common/crashreport/crash_report.h"
#include "effect_identity.h"

#include <dbghelp.h>
#include <shlobj.h>

#include <cstdarg>
#include <cwchar>

namespace quivera {

namespace {

constexpr std::size_t kBaseCapacity = 260;
constexpr std::size_t kFolderCapacity = 512;
constexpr std::size_t kFileCapacity = 512;
constexpr std::size_t kTagCapacityMax = 64;
constexpr std::size_t kMessageCapacity = 1024;
constexpr std::size_t kIdentityTextCapacity = 64;  // the maker's name, the support address

// Bounded wide formatting; false when the text did not fit (the buffer then holds an
// empty string rather than a cut path that would name the wrong file).
bool Format(wchar_t* out, std::size_t capacity, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = _vsnwprintf(out, capacity, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= capacity) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

void AsciiToWide(const char* in, wchar_t* out, std::size_t capacity) {
    std::size_t i = 0;
    for (; in[i] != '\0' && i + 1 < capacity; ++i) out[i] = static_cast<unsigned char>(in[i]);
    out[i] = L'\0';
}

void BaseFolder(wchar_t* base) {
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, base)))
        return;
    const DWORD n = GetTempPathW(kBaseCapacity, base);
    if (n == 0 || n >= kBaseCapacity) base[0] = L'\0';
}

// Builds "<base>\<maker>", "<base>\<maker>\Error Logs" and the dump file name.
bool ComposePaths(const SYSTEMTIME& time, wchar_t* makerFolder, wchar_t* logFolder,
                  wchar_t* dumpFile, std::size_t dumpCapacity) {
    wchar_t base[kBaseCapacity];
    BaseFolder(base);

    wchar_t maker[kIdentityTextCapacity];
    AsciiToWide(identity::kCompany, maker, kIdentityTextCapacity);
    wchar_t name[kTagCapacityMax];
    AsciiToWide(kCrashReportIdentity.name, name, kTagCapacityMax);
    const std::size_t tagCapacity = kCrashReportIdentity.tagCapacity < kTagCapacityMax
                                        ? kCrashReportIdentity.tagCapacity
                                        : kTagCapacityMax;
    wchar_t tag[kTagCapacityMax];
    bool ok = Format(tag, tagCapacity, L"%ls_v%d.%d.%d", name, kCrashReportIdentity.major,
                     kCrashReportIdentity.minor, kCrashReportIdentity.build);
    ok = Format(makerFolder, kFolderCapacity, L"%ls\\%ls", base, maker) && ok;
    ok = Format(logFolder, kFolderCapacity, L"%ls\\%ls\\Error Logs", base, maker) && ok;
    ok = Format(dumpFile, dumpCapacity, L"%ls\\%ls-%04d%02d%02d-%02d%02d%02d-%lu-%lu.dmp",
                logFolder, tag, time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                time.wSecond, static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(GetCurrentThreadId())) &&
         ok;
    return ok;
}

using MiniDumpWriteDumpFunc = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                            PMINIDUMP_EXCEPTION_INFORMATION,
                                            PMINIDUMP_USER_STREAM_INFORMATION,
                                            PMINIDUMP_CALLBACK_INFORMATION);

// The debug-help library is not one the loader protects, and the installer runs elevated
// from wherever it was downloaded: take it from the system folder only, never by bare name.
MiniDumpWriteDumpFunc SystemMiniDumpWriteDump() {
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !Format(path + n, MAX_PATH - n, L"\\dbghelp.dll"))
        return nullptr;
    HMODULE module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) return nullptr;
    return reinterpret_cast<MiniDumpWriteDumpFunc>(
        reinterpret_cast<void*>(GetProcAddress(module, "MiniDumpWriteDump")));
}

}  // namespace

LONG WINAPI WriteCrashReport(EXCEPTION_POINTERS* pointers) {
    SYSTEMTIME time;
    GetLocalTime(&time);

    wchar_t makerFolder[kFolderCapacity];
    wchar_t logFolder[kFolderCapacity];
    wchar_t dumpFile[kFileCapacity];
    // A folder path from the system always fits; should a composed path not, no dump is
    // written rather than one under a cut name, and the message still goes out.
    const bool pathsFit = ComposePaths(time, makerFolder, logFolder, dumpFile, kFileCapacity);

    if (pathsFit) {
        // Folders that exist already are what later reports find; any other failure shows
        // when the file cannot be created, and the message below goes out in every case.
        CreateDirectoryW(makerFolder, nullptr);
        CreateDirectoryW(logFolder, nullptr);
        HANDLE file =
            CreateFileW(dumpFile, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, CREATE_ALWAYS, 0, nullptr);
        const MiniDumpWriteDumpFunc writeDump = SystemMiniDumpWriteDump();
        if (file != INVALID_HANDLE_VALUE && writeDump) {
            MINIDUMP_EXCEPTION_INFORMATION exception;
            exception.ThreadId = GetCurrentThreadId();
            exception.ExceptionPointers = pointers;
            exception.ClientPointers = TRUE;
            // A dump that fails half-way leaves a damaged file, which names the time and
            // thread all the same; there is no one left to tell but the message below.
            writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpWithDataSegs,
                      pointers ? &exception : nullptr, nullptr, nullptr);
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }

    wchar_t name[kTagCapacityMax];
    AsciiToWide(kCrashReportIdentity.name, name, kTagCapacityMax);
    wchar_t supportAddress[kIdentityTextCapacity];
    AsciiToWide(identity::kSupportEmail, supportAddress, kIdentityTextCapacity);
    wchar_t message[kMessageCapacity];
    Format(message, kMessageCapacity,
           L"%ls has encountered an unrecoverable error.\n\nPlease compress the following file "
           L"and contact support (%ls):\n\n%ls",
           name, supportAddress, dumpFile);
    MessageBoxW(nullptr, message, L"Debug", MB_OK | MB_SYSTEMMODAL);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace quivera
