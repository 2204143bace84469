// Folder paths in normal form: what the folder chooser stores and shows.
#include "installer/app/paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace quivera {

namespace {

struct PathCase {
    const char* given;
    const char* normal;
    const char* native;
};

class PathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTest, NormalAndNativeForms) {
    std::string path = GetParam().given;
    NormalizePath(path);
    EXPECT_EQ(path, GetParam().normal);
    EXPECT_EQ(NativePath(GetParam().given), GetParam().native);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PathTest,
    ::testing::Values(PathCase{"", "", ""},
                      PathCase{"C:\\My Plugins", "C:/My Plugins", "C:\\My Plugins"},
                      PathCase{"C:/My Plugins", "C:/My Plugins", "C:\\My Plugins"},
                      // A network folder keeps its leading pair.
                      PathCase{"\\\\server\\share", "//server/share", "\\\\server\\share"},
                      PathCase{"//server//share\\\\x", "//server/share/x", "\\\\server\\share\\x"},
                      PathCase{"\\\\\\server\\share", "//server/share", "\\\\server\\share"},
                      // Repeated separators inside a path collapse to one.
                      PathCase{"C:\\\\AE\\\\\\Plug-ins\\\\", "C:/AE/Plug-ins/",
                               "C:\\AE\\Plug-ins\\"},
                      PathCase{"C:\\AE/\\Plug-ins", "C:/AE/Plug-ins", "C:\\AE\\Plug-ins"},
                      // Shorter than four characters: not a network path.
                      PathCase{"\\\\a", "/a", "\\a"}, PathCase{"//", "/", "\\"},
                      PathCase{"D:\\Efeitos\\Plug-ins \xc3\xa7", "D:/Efeitos/Plug-ins \xc3\xa7",
                               "D:\\Efeitos\\Plug-ins \xc3\xa7"}));

// Folders as the worker hands them to the file functions: ordinary ones exactly as named,
// long ones in the extended-length form, which the system takes literally.
TEST(FileSystemPathTest, LongFoldersGetTheExtendedForm) {
    const std::wstring a(90, L'a');
    const std::wstring b(90, L'b');
    const std::wstring c(90, L'c');
    const std::wstring shortMessy = L"C:\\AE\\Plug-ins\\\\Orvalen";
    const std::pair<std::wstring, std::wstring> cases[] = {
        {shortMessy, shortMessy},
        {L"D:/My Plugins/Orvalen", L"D:/My Plugins/Orvalen"},
        // The limit: 199 characters stay as they are, 200 do not.
        {L"C:\\" + std::wstring(196, L'x'), L"C:\\" + std::wstring(196, L'x')},
        {L"C:\\" + std::wstring(197, L'x'), L"\\\\?\\C:\\" + std::wstring(197, L'x')},
        // Canonical: backslashes, one between names, no "." or "..".
        {L"C:/AE//" + a + L"\\\\" + b + L"/./" + c + L"/../" + c + L"\\Plug-ins\\\\Orvalen",
         L"\\\\?\\C:\\AE\\" + a + L"\\" + b + L"\\" + c + L"\\Plug-ins\\Orvalen"},
        // Network folders, in either slash.
        {L"\\\\server\\share\\" + a + L"\\" + b + L"\\\\Orvalen",
         L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b + L"\\Orvalen"},
        {L"//server/share/" + a + L"/" + b + L"/Orvalen",
         L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b + L"\\Orvalen"},
        // Already in a system form.
        {L"\\\\?\\C:\\" + a + L"\\" + b + L"\\" + c, L"\\\\?\\C:\\" + a + L"\\" + b + L"\\" + c},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(FileSystemPath(given), expected) << given.size() << " characters";
    }
}

TEST(FileSystemPathTest, RelativeLongFolderIsMadeAbsolute) {
    wchar_t current[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, current);
    std::wstring base = current;
    if (base.back() != L'\\') base += L'\\';
    const std::wstring relative = L"AE\\" + std::wstring(220, L'r');
    EXPECT_EQ(FileSystemPath(relative), L"\\\\?\\" + base + relative);
}

}  // namespace

}  // namespace quivera
