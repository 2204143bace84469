// The registry scan over a key of our own: which version subkeys fill which targets, which
// releases of 14.0 and later are gathered and how their folders are read, and which
// entries are passed over.
#include "installer/app/host_detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "installer/toolkit/ov_text.h"
#include "tests/installer/app/installer_test_support.h"

namespace quivera {

namespace {

// A key of this test program alone, removed with everything in it after each test.
const std::wstring kKey =
    L"Software\\Quivera host detection test " + std::to_wstring(GetCurrentProcessId());

// Scans into a fresh array of empty strings, so any slot still empty is one the scan did not fill;
// use64 is passed straight through.
std::array<std::string, kInstallTargetCount> Scan(bool use64 = false) {
    std::array<std::string, kInstallTargetCount> paths;
    ScanHostVersions(HKEY_CURRENT_USER, kKey.c_str(), use64, paths);
    return paths;
}

// Six subkeys map one to one onto indices 2 through 7, from "10.0" to "13.5"; no subkey here
// reaches indices 0, 1 or 8, which stay empty.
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

// Wide registry text must come back as UTF-8: U+00E7 becomes the bytes C3 A7 and U+00E3 becomes C3
// A3.
TEST(HostDetectionTest, PathIsConvertedToUtf8) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"12", L"PluginInstallPath", L"D:\\Efeitos \u00e7\u00e3o\\Plug-ins");
    EXPECT_EQ(Scan()[5], "D:\\Efeitos \xc3\xa7\xc3\xa3o\\Plug-ins");
}

// One entry to be passed over: a label printed on failure, and a function that adds the entry to
// the test key.
struct IgnoredCase {
    const char* what;
    void (*prepare)(RegistryFixture&);
};

class IgnoredEntryTest : public ::testing::TestWithParam<IgnoredCase> {};

// Each case adds one entry that must be passed over beside a valid "11".
TEST_P(IgnoredEntryTest, LeavesTargetsEmpty) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    // The valid entry that must survive; whatever a case adds, only index 4 may hold a folder.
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
                        // Names are matched as whole strings, so "12.0" is not the fixed table's
                        // "12" and index 5 stays empty.
                        r.SetString(L"12.0", L"PluginInstallPath", L"C:\\AE\\CC\\Plug-ins\\");
                    }},
        IgnoredCase{"names are compared case-sensitively and whole",
                    [](RegistryFixture& r) {
                        r.SetString(L"13.50", L"PluginInstallPath", L"C:\\x");
                        r.SetString(L" 12", L"PluginInstallPath", L"C:\\x");
                    }},
        IgnoredCase{"a version without PluginInstallPath",
                    [](RegistryFixture& r) {
                        // A version key with no values at all, and one whose folder sits under a
                        // different value name.
                        r.CreateKey(L"10.0");
                        r.SetString(L"10.5", L"InstallPath", L"C:\\AE\\CS5.5\\");
                    }},
        IgnoredCase{"a value that is not a string",
                    [](RegistryFixture& r) { r.SetDword(L"12", L"PluginInstallPath", 12); }},
        IgnoredCase{"a path of 127 characters does not fit its buffer",
                    [](RegistryFixture& r) {
                        // 3 + 124 = 127 characters, one more than the 126 shown to fit below; the
                        // whole entry is dropped, leaving index 6 empty.
                        r.SetString(L"13", L"PluginInstallPath", L"C:\\" + std::wstring(124, L'a'));
                    }},
        IgnoredCase{"a much longer path is skipped, not cut short", [](RegistryFixture& r) {
                        // 3 + 300 = 303 characters; index 7 must stay empty rather than hold the
                        // first 126 of them.
                        r.SetString(L"13.5", L"PluginInstallPath",
                                    L"C:\\" + std::wstring(300, L'b'));
                    }}));

TEST(HostDetectionTest, PathOf126CharactersFits) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    // 3 + 123 = 126 characters, the longest folder a fixed version may have.
    const std::wstring path = L"C:\\" + std::wstring(123, L'a');
    ASSERT_EQ(path.size(), 126u);
    registry.SetString(L"13", L"PluginInstallPath", path);
    EXPECT_EQ(Scan()[6], "C:\\" + std::string(123, 'a'));
}

TEST(HostDetectionTest, MissingKeyChangesNothing) {
    auto paths = std::array<std::string, kInstallTargetCount>{};
    paths[5] = "kept";
    // Neither view finds the key, and the scan does not clear the array first, so the slot filled
    // beforehand survives both calls.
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
    // Only "13" exists, so index 6 is overwritten, while index 5, which has no subkey in this
    // view, keeps what the earlier scan left.
    ScanHostVersions(HKEY_CURRENT_USER, kKey.c_str(), true, paths);
    EXPECT_EQ(paths[6], "C:\\AE\\64\\Plug-ins\\");
    EXPECT_EQ(paths[5], "C:\\AE\\CC\\Plug-ins\\");
}

// ---- releases of 14.0 and later ------------------------------------------------------

struct Detected {
    std::array<std::string, kInstallTargetCount> fixed;
    // Releases of 14.0 and later, each subkey name paired with its folder in UTF-8; it is filled
    // only when a list is passed in.
    FoundVersions current;
};

Detected ScanAll(bool use64 = false) {
    Detected detected;
    // Passing the list's address is what turns on gathering releases; Scan passes none.
    ScanHostVersions(HKEY_CURRENT_USER, kKey.c_str(), use64, detected.fixed, &detected.current);
    return detected;
}

TEST(CurrentReleaseScanTest, ReleasesAreGatheredBesideTheFixedTargets) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"13.5", L"PluginInstallPath", L"C:\\AE\\CC 2015\\Plug-ins\\");
    registry.SetString(L"14.0", L"PluginInstallPath", L"C:\\AE\\CC 2017\\Plug-ins\\");
    registry.SetString(L"24.0", L"PluginInstallPath", L"C:\\AE\\2024\\Plug-ins\\");
    registry.SetString(L"25.0", L"PluginInstallPath", L"C:\\AE\\2025\\Plug-ins");
    registry.SetString(L"26.0", L"PluginInstallPath", L"C:\\AE\\2026\\Plug-ins\\");
    // Ignored as before: not a version number, a name outside the table, below 14.0.
    registry.SetString(L"Beta", L"PluginInstallPath", L"C:\\AE\\Beta\\");
    registry.SetString(L"12.0", L"PluginInstallPath", L"C:\\AE\\CC\\");
    registry.SetString(L"13.8", L"PluginInstallPath", L"C:\\AE\\CC 2015.3\\");
    registry.SetString(L"26.0.1", L"PluginInstallPath", L"C:\\AE\\x\\");
    // Only "13.5" reaches the fixed table (index 7). "12.0" matches no fixed name, "13.8" is below
    // 14.0 and "26.0.1" has three parts, so neither result gets them. "25.0" keeps its missing
    // trailing backslash.
    const Detected detected = ScanAll();
    auto fixed = std::array<std::string, kInstallTargetCount>{};
    fixed[7] = "C:\\AE\\CC 2015\\Plug-ins\\";
    EXPECT_EQ(detected.fixed, fixed);
    EXPECT_EQ(detected.current, (FoundVersions{{L"14.0", "C:\\AE\\CC 2017\\Plug-ins\\"},
                                               {L"24.0", "C:\\AE\\2024\\Plug-ins\\"},
                                               {L"25.0", "C:\\AE\\2025\\Plug-ins"},
                                               {L"26.0", "C:\\AE\\2026\\Plug-ins\\"}}));
}

// The fixed versions keep their 126-character limit; a release's folder is read whole.
TEST(CurrentReleaseScanTest, OnlyTheFixedVersionsHaveTheShortBuffer) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    // 3 + 297 = 300 characters: past the fixed buffer, so fixed[7] stays empty, while "25.0" gets
    // the whole path.
    const std::wstring longPath = L"C:\\" + std::wstring(297, L'p');
    registry.SetString(L"13.5", L"PluginInstallPath", longPath);
    registry.SetString(L"25.0", L"PluginInstallPath", longPath);
    const Detected detected = ScanAll();
    EXPECT_EQ(detected.fixed[7], "");
    EXPECT_EQ(detected.current, (FoundVersions{{L"25.0", OvToUtf8(longPath)}}));
}

// Callers that ask only for the fixed targets get nothing else.
TEST(CurrentReleaseScanTest, WithoutAListReleasesAreLeftAlone) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"25.0", L"PluginInstallPath", L"C:\\AE\\2025\\");
    EXPECT_EQ(Scan(), (std::array<std::string, kInstallTargetCount>{}));
}

TEST(CurrentReleaseScanTest, LaterScanReplacesAReleaseByName) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    registry.SetString(L"25.0", L"PluginInstallPath", L"C:\\AE64\\2025\\");
    std::array<std::string, kInstallTargetCount> fixed;
    // The list holds two releases from an earlier scan. This scan finds only "25.0" and replaces
    // that entry's folder, leaving "24.0" as it was.
    FoundVersions current = {{L"25.0", "C:\\AE32\\2025\\"}, {L"24.0", "C:\\AE32\\2024\\"}};
    ScanHostVersions(HKEY_CURRENT_USER, kKey.c_str(), true, fixed, &current);
    EXPECT_EQ(current,
              (FoundVersions{{L"24.0", "C:\\AE32\\2024\\"}, {L"25.0", "C:\\AE64\\2025\\"}}));
}

// One value of "25.0" and what must come of it. expected is a function so that the folder, built
// with PathOf or expanded from the environment, is worked out inside the running test.
struct ValueCase {
    const char* what;
    void (*prepare)(RegistryFixture&);          // writes PluginInstallPath of "25.0"
    std::optional<std::wstring> (*expected)();  // the folder read, or none
};

class ReleaseValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReleaseValueTest, FolderIsReadWholeOrNotAtAll) {
    RegistryFixture registry(HKEY_CURRENT_USER, kKey);
    GetParam().prepare(registry);
    const Detected detected = ScanAll();
    const std::optional<std::wstring> expected = GetParam().expected();
    // No folder expected: the release must not be gathered at all, not even with an empty folder.
    if (!expected) {
        EXPECT_TRUE(detected.current.empty()) << GetParam().what;
        return;
    }
    ASSERT_EQ(detected.current.size(), 1u) << GetParam().what;
    EXPECT_EQ(detected.current.begin()->second, OvToUtf8(*expected)) << GetParam().what;
}

void SetPath(RegistryFixture& r, const std::wstring& path) {
    r.SetString(L"25.0", L"PluginInstallPath", path);
}
// A path of exactly length characters, counting the three of "C:\". length must be at least 3,
// since the subtraction is unsigned. PathOf(126) is "C:\" followed by 123 q's.
std::wstring PathOf(std::size_t length) {
    return L"C:\\" + std::wstring(length - 3, L'q');
}
// Writes the raw value with the given type and characters * sizeof(wchar_t) bytes, so the caller
// decides whether a terminator is stored. text.size() + 1 includes it; 10 for "C:\AE\2025" leaves
// it out.
void SetBytes(RegistryFixture& r, DWORD type, const std::wstring& text, std::size_t characters) {
    r.SetValue(L"25.0", L"PluginInstallPath", type, text.data(),
               static_cast<DWORD>(characters * sizeof(wchar_t)));
}
// Stands for "no folder" where a case expects the release to be passed over.
std::optional<std::wstring> None() {
    return std::nullopt;
}
// Expands as Windows does, into a 1024-character buffer, so the expected folder matches whatever
// this machine's environment holds.
std::wstring Expanded(const wchar_t* text) {
    wchar_t expanded[1024] = {};
    ExpandEnvironmentStringsW(text, expanded, 1024);
    return expanded;
}

// Lengths of 126, 127, 300 and 32767 characters must be read whole, and 32768 refused. A string
// without its terminator is read to its stored end; one with a terminator inside is cut there.
INSTANTIATE_TEST_SUITE_P(
    Values, ReleaseValueTest,
    ::testing::Values(
        ValueCase{"126 characters", [](RegistryFixture& r) { SetPath(r, PathOf(126)); },
                  [] { return std::optional(PathOf(126)); }},
        ValueCase{"127 characters", [](RegistryFixture& r) { SetPath(r, PathOf(127)); },
                  [] { return std::optional(PathOf(127)); }},
        ValueCase{"longer than MAX_PATH", [](RegistryFixture& r) { SetPath(r, PathOf(300)); },
                  [] { return std::optional(PathOf(300)); }},
        ValueCase{"the longest Windows path", [](RegistryFixture& r) { SetPath(r, PathOf(32767)); },
                  [] { return std::optional(PathOf(32767)); }},
        ValueCase{"longer than any Windows path",
                  [](RegistryFixture& r) { SetPath(r, PathOf(32768)); }, None},
        ValueCase{
            "not UTF-8 in the registry",
            [](RegistryFixture& r) { SetPath(r, L"D:\\Efeitos \u00e7\u00e3o\\Plug-ins"); },
            [] { return std::optional<std::wstring>(L"D:\\Efeitos \u00e7\u00e3o\\Plug-ins"); }},
        ValueCase{"REG_EXPAND_SZ is expanded",
                  [](RegistryFixture& r) {
                      const std::wstring text = L"%SystemRoot%\\AE 2025\\Plug-ins\\";
                      // Stored with its terminator and typed REG_EXPAND_SZ, so the scan is
                      // expected to expand it rather than return the text as stored.
                      SetBytes(r, REG_EXPAND_SZ, text, text.size() + 1);
                  },
                  [] { return std::optional(Expanded(L"%SystemRoot%\\AE 2025\\Plug-ins\\")); }},
        ValueCase{"REG_EXPAND_SZ that grows far beyond its stored size",
                  [](RegistryFixture& r) {
                      // Set in this process only, before the scan runs, so the scan's expansion
                      // sees it.
                      SetEnvironmentVariableW(L"QUIVERA_LONG_FOLDER", PathOf(600).c_str());
                      const std::wstring text = L"%QUIVERA_LONG_FOLDER%\\Plug-ins";
                      // The stored value is 30 characters plus a terminator but expands to 600 + 9
                      // = 609, so a folder sized from the stored length alone would not hold it.
                      SetBytes(r, REG_EXPAND_SZ, text, text.size() + 1);
                  },
                  [] { return std::optional(PathOf(600) + L"\\Plug-ins"); }},
        ValueCase{"a string stored without its terminator",
                  [](RegistryFixture& r) { SetBytes(r, REG_SZ, L"C:\\AE\\2025", 10); },
                  [] { return std::optional<std::wstring>(L"C:\\AE\\2025"); }},
        ValueCase{
            "a string with a terminator inside",
            [](RegistryFixture& r) { SetBytes(r, REG_SZ, std::wstring(L"C:\\AE\0junk", 11), 11); },
            [] { return std::optional<std::wstring>(L"C:\\AE"); }},
        ValueCase{"an empty string", [](RegistryFixture& r) { SetPath(r, L""); }, None},
        ValueCase{"a number",
                  [](RegistryFixture& r) { r.SetDword(L"25.0", L"PluginInstallPath", 25); }, None},
        ValueCase{"binary data", [](RegistryFixture& r) { SetBytes(r, REG_BINARY, L"C:\\AE", 6); },
                  None},
        ValueCase{"a list of strings",
                  [](RegistryFixture& r) {
                      // Five characters and two terminators, a well-formed list of one string, yet
                      // it is expected to be refused by its type even though its first string is a
                      // usable path.
                      SetBytes(r, REG_MULTI_SZ, std::wstring(L"C:\\AE\0\0", 7), 7);
                  },
                  None},
        ValueCase{
            "no PluginInstallPath",
            [](RegistryFixture& r) { r.SetString(L"25.0", L"InstallPath", L"C:\\AE\\2025\\"); },
            None}));

}  // namespace

}  // namespace quivera
