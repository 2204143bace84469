// Folder paths in normal form: what the folder chooser stores and shows.
#include "installer/app/paths.h"

#include <gtest/gtest.h>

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

}  // namespace

}  // namespace quivera
