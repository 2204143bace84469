// Where crash reports go and which ones a folder holds, for tests that make the guard report.
#pragma once

#ifdef _WIN32
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <set>
#include <string>

namespace quivera {

// "Orvalen\Error Logs" under the user's documents folder: where reports go while that
// folder can be found.
inline std::wstring CrashLogFolder() {
    wchar_t documents[MAX_PATH] = {};
    EXPECT_TRUE(SUCCEEDED(
        SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
    return std::wstring(documents) + L"\\Orvalen\\Error Logs";
}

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
}  // namespace quivera

#endif
