// Releases of 14.0 and later: which subkey names are version numbers, the labels and
// error codes they get, and the list the wizard offers from what the registry holds.
#include "installer/app/host_versions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quivera {

namespace {

struct ReleaseCase {
    const wchar_t* name;
    const char* label;
    int code;  // for cause 4
};

class ReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(ReleaseTest, LabelAndErrorCode) {
    const std::optional<HostVersion> version = ParseCurrentVersion(GetParam().name);
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(version->name, GetParam().name);
    EXPECT_EQ(HostVersionLabel(*version), GetParam().label);
    EXPECT_EQ(HostVersionErrorCode(*version, 4), GetParam().code);
}

// The host's published release names; since 2022 the major number is the year.
INSTANTIATE_TEST_SUITE_P(
    Releases, ReleaseTest,
    ::testing::Values(ReleaseCase{L"14.0", "After Effects CC 2017", 144},
                      ReleaseCase{L"15.0", "After Effects CC 2018", 154},
                      ReleaseCase{L"16.0", "After Effects CC 2019", 164},
                      ReleaseCase{L"17.0", "After Effects 2020", 174},
                      ReleaseCase{L"18.0", "After Effects 2021", 184},
                      ReleaseCase{L"22.0", "After Effects 2022", 224},
                      ReleaseCase{L"23.0", "After Effects 2023", 234},
                      ReleaseCase{L"24.0", "After Effects 2024", 244},
                      ReleaseCase{L"25.0", "After Effects 2025", 254},
                      ReleaseCase{L"26.0", "After Effects 2026", 264},
                      ReleaseCase{L"27.0", "After Effects 2027", 274},
                      ReleaseCase{L"99.0", "After Effects 2099", 994},
                      // A point release with a subkey of its own names its number.
                      ReleaseCase{L"24.1", "After Effects 2024 (24.1)", 244},
                      ReleaseCase{L"23.6", "After Effects 2023 (23.6)", 234},
                      ReleaseCase{L"16.1", "After Effects CC 2019 (16.1)", 164},
                      ReleaseCase{L"27", "After Effects 2027 (27)", 274},
                      // Numbers without a release year are named as written.
                      ReleaseCase{L"19.0", "After Effects 19.0", 194},
                      ReleaseCase{L"21.5", "After Effects 21.5", 214},
                      ReleaseCase{L"100.0", "After Effects 100.0", 1004},
                      ReleaseCase{L"999.999", "After Effects 999.999", 9994}));

class NotAReleaseTest : public ::testing::TestWithParam<const wchar_t*> {};

TEST_P(NotAReleaseTest, IsIgnored) {
    EXPECT_FALSE(ParseCurrentVersion(GetParam()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Names, NotAReleaseTest,
                         ::testing::Values(
                             // The fixed table's subkeys and other numbers below 14.0.
                             L"10.0", L"10.5", L"11", L"12", L"13", L"13.5", L"12.0", L"13.8",
                             L"13.99", L"0.0", L"1",
                             // Words, and numbers written in other ways.
                             L"", L"Beta", L"After Effects 2025", L"25.0.1", L"025.0", L"25.00",
                             L"25.", L".5", L" 25.0", L"25.0 ", L"+25.0", L"-25.0", L"25,0",
                             L"14.0a", L"1000.0", L"25.1000",
                             L"\xFF12\xFF15.0" /* full-width digits */, L"25..0"));

TEST(HostVersionsTest, ErrorCodesNeverMeetTheFixedTargetsCodes) {
    // Fixed targets: 10 x (index + 1) + cause, 12 to 95.
    std::set<int> codes;
    for (int target = 0; target < 9; ++target) {
        for (int cause = 2; cause <= 5; ++cause) codes.insert(10 * (target + 1) + cause);
    }
    for (int major = kFirstCurrentMajor; major <= 999; ++major) {
        const HostVersion version = *ParseCurrentVersion(std::to_wstring(major) + L".0");
        for (int cause = 2; cause <= 5; ++cause) {
            const int code = HostVersionErrorCode(version, cause);
            EXPECT_EQ(code % 10, cause);
            EXPECT_EQ(code / 10, major);
            EXPECT_TRUE(codes.insert(code).second) << "code " << code << " is taken";
        }
    }
}

std::vector<std::wstring> Names(const std::vector<VersionTarget>& targets) {
    std::vector<std::wstring> names;
    for (const VersionTarget& t : targets) names.push_back(t.version.name);
    return names;
}

TEST(HostVersionsTest, OfferedOldestFirstWithLabelsAndFolders) {
    const FoundVersions found = {{L"26.0", "C:\\AE\\2026\\"},  {L"14.0", "C:\\AE\\CC 2017\\"},
                                 {L"24.1", "D:\\AE 24.1\\"},   {L"100.0", "C:\\AE\\100"},
                                 {L"24.0", "C:\\AE\\2024\\"},  {L"Beta", "C:\\AE\\Beta\\"},
                                 {L"13.5", "C:\\AE\\CC 2015"}, {L"23.0", ""}};
    const std::vector<VersionTarget> offered = CurrentVersionTargets(found);
    EXPECT_EQ(Names(offered),
              (std::vector<std::wstring>{L"14.0", L"24.0", L"24.1", L"26.0", L"100.0"}));
    ASSERT_EQ(offered.size(), 5u);
    EXPECT_EQ(offered[1].label, "After Effects 2024");
    EXPECT_EQ(offered[1].path, "C:\\AE\\2024\\");
    EXPECT_EQ(offered[2].label, "After Effects 2024 (24.1)");
    EXPECT_EQ(offered[2].path, "D:\\AE 24.1\\");
    for (const VersionTarget& t : offered) EXPECT_TRUE(t.checked);
}

// Subkeys that name one folder (a point release registered beside its release) are one
// target, under the newest subkey; the folder is compared as the file system does.
TEST(HostVersionsTest, OneFolderIsOfferedOnce) {
    const FoundVersions found = {
        {L"24.0", "C:\\Program Files\\Adobe\\AE 2024\\Plug-ins\\"},
        {L"24.1", "c:/program files/adobe/AE 2024/plug-ins"},
        {L"24.6", "C:\\Program Files\\Adobe\\AE 2024\\Plug-ins\\\\"},
        {L"25.0", "C:\\Program Files\\Adobe\\AE 2025\\Plug-ins\\"},
        {L"25.1", "C:\\Program Files\\Adobe\\AE 2025\\Plug-ins\\Other\\"},
    };
    const std::vector<VersionTarget> offered = CurrentVersionTargets(found);
    EXPECT_EQ(Names(offered), (std::vector<std::wstring>{L"24.6", L"25.0", L"25.1"}));
}

TEST(HostVersionsTest, NothingFoundOffersNothing) {
    EXPECT_TRUE(CurrentVersionTargets({}).empty());
    EXPECT_TRUE(CurrentVersionTargets({{L"12", "C:\\AE\\CC"}, {L"Beta", "C:\\B"}}).empty());
}

}  // namespace

}  // namespace quivera
