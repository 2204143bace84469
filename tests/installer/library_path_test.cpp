// The installer runs elevated: the rich-edit library must come from the system folder
// even when a look-alike sits on the DLL search path, which is searched before the system
// folder for a library named without a path. A process of its own, so that nothing has
// loaded the library before.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "installer/toolkit/ov_text_control.h"
#include "installer/toolkit/ov_window.h"

namespace quivera {

namespace {

TEST(RichEditLibraryTest, ALookAlikeOnTheSearchPathIsNeverLoaded) {
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring planted = exe;
    planted = planted.substr(0, planted.find_last_of(L"\\/")) + L"\\planted";
    ASSERT_NE(GetFileAttributesW((planted + L"\\MSFTEDIT.DLL").c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(GetModuleHandleW(L"msftedit.dll"), nullptr);
    ASSERT_TRUE(SetDllDirectoryW(planted.c_str()));

    OvWindow window(nullptr, {0, 0}, {200, 100}, "Library", 0);
    OvTextControl view(&window, {0, 0}, {200, 50}, "{\\rtf1 Licence}");

    HMODULE library = GetModuleHandleW(L"msftedit.dll");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "PlantedLookAlike"), nullptr);
    wchar_t loaded[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameW(library, loaded, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(CompareStringOrdinal(loaded, -1, (std::wstring(system) + L"\\msftedit.dll").c_str(),
                                   -1, TRUE),
              CSTR_EQUAL);
    EXPECT_NE(view.window, nullptr) << "RICHEDIT50W comes from the real library";
    SetDllDirectoryW(nullptr);
}

}  // namespace

}  // namespace quivera
