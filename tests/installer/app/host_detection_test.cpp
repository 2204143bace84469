// The registry scan over a key of our own: which version subkeys fill which targets, and
// which entries are passed over.
#include "installer/app/host_detection.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/installer/app/installer_test_support.h"

namespace quivera {

namespace {

// A key of this test program alone, removed with everything in it after each test.
const std::wstring kKey =
    L"Software\\Quivera host detection test " + std::to_wstring(GetCurrentProcessId());

std::array<std::string, kInstallTargetCount> Scan(bool use64 = false) {
    std::array<std::string, kInstallTargetCount> paths;
    ScanHostVersions(HKEY_CURRENT_USER, kKey.c_str(), use64, paths);
    return paths;
}

TEST(HostDetectionTest, RecognisedVersionsFillTheirTargets) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"10.0", L"PluginInstallPath", L"C:\\AE\\CS5\\Plug-ins\\");
    registry.SetString(L"10.5", L"PluginInstallPath", L"C:\\AE\\CS5.5\\Plug-ins\\");
    registry.SetString(L"11", L"PluginInstallPath", L"C:\\AE\\CS6\\Plug-ins\\");
    registry.SetString(L"12", L"PluginInstallPath", L"C:\\AE\\CC\\Plug-ins\\");
    registry.SetString(L"13", L"PluginInstallPath", L"C:\\AE\\CC 2014\\Plug-ins");
    registry.SetString(L"13.5", L"PluginInstallPath", L"C:\\AE\\CC 2015\\Plug-ins\\");
    const auto paths = Scan();
    EXPECT_EQ(paths[0], "");
    EXPECT_EQ(paths[1], "");
    EXPECT_EQ(paths[2], "C:\\AE\\CS5\\Plug-ins\\");
    EXPECT_EQ(paths[3], "C:\\AE\\CS5.5\\Plug-ins\\");
    EXPECT_EQ(paths[4], "C:\\AE\\CS6\\Plug-ins\\");
    EXPECT_EQ(paths[5], "C:\\AE\\CC\\Plug-ins\\");
    EXPECT_EQ(paths[6], "C:\\AE\\CC 2014\\Plug-ins");  // stored as read
    EXPECT_EQ(paths[7], "C:\\AE\\CC 2015\\Plug-ins\\");
    EXPECT_EQ(paths[8], "");
}

TEST(HostDetectionTest, PathIsConvertedToUtf8) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"12", L"PluginInstallPath", L"D:\\Efeitos \u00e7\u00e3o\\Plug-ins");
    EXPECT_EQ(Scan()[5], "D:\\Efeitos \xc3\xa7\xc3\xa3o\\Plug-ins");
}

struct IgnoredCase {
    const char* what;
    void (*prepare)(RegistryFixture&);
};

class IgnoredEntryTest : public ::testing::TestWithParam<IgnoredCase> {};

// Each case adds one entry that must be passed over beside a valid "11".
TEST_P(IgnoredEntryTest, LeavesTargetsEmpty) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"11", L"PluginInstallPath", L"C:\\AE\\CS6\\Plug-ins\\");
    GetParam().prepare(registry);
    auto expected = std::array<std::string, kInstallTargetCount>{};
    expected[4] = "C:\\AE\\CS6\\Plug-ins\\";
    EXPECT_EQ(Scan(), expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, IgnoredEntryTest,
    ::testing::Values(
        IgnoredCase{"a suffix: 12.0 is not 12",
                    [](RegistryFixture& r) {
                        r.SetString(L"12.0", L"PluginInstallPath", L"C:\\AE\\CC\\Plug-ins\\");
                    }},
        IgnoredCase{"names are compared case-sensitively and whole",
                    [](RegistryFixture& r) {
                        r.SetString(L"13.50", L"PluginInstallPath", L"C:\\x");
                        r.SetString(L" 12", L"PluginInstallPath", L"C:\\x");
                    }},
        IgnoredCase{"a version without PluginInstallPath",
                    [](RegistryFixture& r) {
                        r.CreateKey(L"10.0");
                        r.SetString(L"10.5", L"InstallPath", L"C:\\AE\\CS5.5\\");
                    }},
        IgnoredCase{"a value that is not a string",
                    [](RegistryFixture& r) { r.SetDword(L"12", L"PluginInstallPath", 12); }},
        IgnoredCase{"a path of 127 characters does not fit its buffer",
                    [](RegistryFixture& r) {
                        r.SetString(L"13", L"PluginInstallPath", L"C:\\" + std::wstring(124, L'a'));
                    }},
        IgnoredCase{"a much longer path is skipped, not cut short", [](RegistryFixture& r) {
                        r.SetString(L"13.5", L"PluginInstallPath",
                                    L"C:\\" + std::wstring(300, L'b'));
                    }}));

TEST(HostDetectionTest, PathOf126CharactersFits) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    const std::wstring path = L"C:\\" + std::wstring(123, L'a');
    ASSERT_EQ(path.size(), 126u);
    registry.SetString(L"13", L"PluginInstallPath", path);
    EXPECT_EQ(Scan()[6], "C:\\" + std::string(123, 'a'));
}

TEST(HostDetectionTest, MissingKeyChangesNothing) {
    auto paths = std::array<std::string, kInstallTargetCount>{};
    paths[5] = "kept";
    ScanHostVersions(HKEY_CURRENT_USER, L"Software\\Quivera host detection test: no such key",
                     false, paths);
    ScanHostVersions(HKEY_CURRENT_USER, L"Software\\Quivera host detection test: no such key", true,
                     paths);
    EXPECT_EQ(paths[5], "kept");
}

// A second scan (the 64-bit view) overwrites what an earlier one stored.
TEST(HostDetectionTest, LaterScanOverwritesFoundVersionsOnly) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"13", L"PluginInstallPath", L"C:\\AE\\64\\Plug-ins\\");
    auto paths = std::array<std::string, kInstallTargetCount>{};
    paths[6] = "C:\\AE\\32\\Plug-ins\\";
    paths[5] = "C:\\AE\\CC\\Plug-ins\\";
    ScanHostVersions(HKEY_CURRENT_USER, kKey.c_str(), true, paths);
    EXPECT_EQ(paths[6], "C:\\AE\\64\\Plug-ins\\");
    EXPECT_EQ(paths[5], "C:\\AE\\CC\\Plug-ins\\");
}

}  // namespace

}  // namespace quivera
