// The crash dumps a folder holds, for tests that make the guard report.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <set>
#include <string>

inline std::set<std::wstring> CrashDumpsIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.dmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.insert(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
#endif
