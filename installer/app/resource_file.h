// Writes a plug-in build carried in the program's resources to a file, all or nothing.
#pragma once

#include <windows.h>

#include <string>

namespace quivera {

// Causes of a failed write; the worker adds them to the target's error code.
enum WriteCause : int {
    kWriteOk = 0,
    kResourceNotFound = 2,
    kResourceNotLoaded = 3,
    kFileNotWritable = 4,  // cannot be created, or the old file cannot be replaced (in use)
    kWriteFailed = 5,      // the bytes did not all reach the file
};

using FileWriter = BOOL(WINAPI*)(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                                 LPOVERLAPPED overlapped);

// Writes the bytes to a temporary file beside path and only then moves it over path, so a
// plug-in file is never left partly written: on any failure the old file (if any) stays
// as it was and the temporary file is removed. Returns a WriteCause.
int WritePayloadFile(const std::wstring& path, const void* data, DWORD size,
                     FileWriter writer = &WriteFile);

// The resource of the program's own module, written with WritePayloadFile.
int WriteResourceFile(const std::wstring& path, HRSRC resource, FileWriter writer = &WriteFile);

}  // namespace quivera
