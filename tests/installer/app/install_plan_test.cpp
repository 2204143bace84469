// The installation's plan with found releases: order, payloads and error codes, and the
// summary, progress line and validation that follow it.
#include "installer/app/install_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quivera {

namespace {

// Builds a release target from a name that ParseCurrentVersion accepts; any other name
// dereferences an empty optional. The target is checked unless told otherwise.
VersionTarget Release(const wchar_t* name, const char* path, bool checked = true) {
    const HostVersion version = *ParseCurrentVersion(name);
    return {version, HostVersionLabel(version), path, checked};
}

// The values one plan entry must hold, field by field.
struct Planned {
    std::int32_t step;
    std::string summaryLabel;
    std::string path;
    int payload;
    int errorBase;
};

// The sizes must match before entries are compared one by one; a failed size check returns from
// this helper only, not from the calling test.
void ExpectPlan(const std::vector<PlannedTarget>& plan, const std::vector<Planned>& expected) {
    ASSERT_EQ(plan.size(), expected.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(plan[i].step, expected[i].step);
        EXPECT_EQ(plan[i].summaryLabel, expected[i].summaryLabel);
        EXPECT_EQ(plan[i].path, expected[i].path);
        EXPECT_EQ(plan[i].payload, expected[i].payload);
        EXPECT_EQ(plan[i].errorBase, expected[i].errorBase);
    }
}

// The page's order: fixed versions, releases oldest first, then the custom folder.
TEST(InstallPlanTest, FixedVersionsThenReleasesThenCustom) {
    TargetChecks checked{};
    TargetPaths paths;
    // Fixed targets take error base 10 * (index + 1): 4 gives 50, 7 gives 80 and the custom folder
    // 90. Releases take ten times their major number: 14 gives 140, 25 gives 250.
    checked[4] = checked[7] = checked[kCustomTarget] = true;
    paths[4] = "C:\\AE\\CS6\\";
    paths[7] = "C:\\AE\\CC 2015\\";
    paths[kCustomTarget] = "D:/Plug-ins";
    // Release steps count from 9 by position in this list, unchecked ones included: 2024 would be
    // step 10, so 2025 is 11 and 2026 is 12.
    const std::vector<VersionTarget> releases = {
        Release(L"14.0", "C:\\AE\\CC 2017\\"), Release(L"24.0", "C:\\AE\\2024\\", false),
        Release(L"25.0", "C:\\AE\\2025\\"), Release(L"26.0", "C:\\AE\\2026\\")};
    // Only the custom folder's payload depends on the build: 300 without the custom build, 400
    // with it.
    for (const std::int32_t customBuild : {0, 1}) {
        SCOPED_TRACE("custom build " + std::to_string(customBuild));
        ExpectPlan(PlanInstallation(checked, paths, releases, customBuild),
                   {{4, "CS6: \n", "C:\\AE\\CS6\\", 400, 50},
                    {7, "CC 2015: \n", "C:\\AE\\CC 2015\\", 400, 80},
                    {9, "After Effects CC 2017: \n", "C:\\AE\\CC 2017\\", 400, 140},
                    // 2024 is unchecked
                    {11, "After Effects 2025: \n", "C:\\AE\\2025\\", 400, 250},
                    {12, "After Effects 2026: \n", "C:\\AE\\2026\\", 400, 260},
                    {8, "Custom: \n", "D:/Plug-ins", customBuild ? 400 : 300, 90}});
    }
}

TEST(InstallPlanTest, SummaryNamesTheReleases) {
    TargetChecks checked{};
    TargetPaths paths;
    checked[7] = true;
    paths[7] = "C:\\AE\\CC 2015\\";
    const std::vector<VersionTarget> releases = {Release(L"24.1", "C:\\AE\\2024\\"),
                                                 Release(L"25.0", "C:\\AE\\2025\\")};
    // The summary is a heading and a blank line, then, for each entry, its label, its folder and a
    // blank line.
    EXPECT_EQ(SummaryText(PlanInstallation(checked, paths, releases, 1)),
              "Installing Quivera on:\n\n"
              "CC 2015: \nC:\\AE\\CC 2015\\\n\n"
              "After Effects 2024 (24.1): \nC:\\AE\\2024\\\n\n"
              "After Effects 2025: \nC:\\AE\\2025\\\n\n");
    // Without releases the plan's summary is the fixed targets' summary.
    EXPECT_EQ(SummaryText(PlanInstallation(checked, paths, {}, 1)), SummaryText(checked, paths));
}

TEST(InstallPlanTest, ProgressLineNamesTheRelease) {
    const std::vector<VersionTarget> releases = {Release(L"22.0", "C:\\AE\\2022\\"),
                                                 Release(L"25.0", "C:\\AE\\2025\\")};
    // -1 and a step past the last release both read as preparing; steps from kFirstVersionStep
    // index the release list, which here has two entries.
    EXPECT_EQ(ProgressLine(-1, releases), "Preparing to install...");
    EXPECT_EQ(ProgressLine(7, releases), "Installing CC 2015 version...");
    EXPECT_EQ(ProgressLine(8, releases), "Installing Custom version...");
    EXPECT_EQ(ProgressLine(kFirstVersionStep, releases),
              "Installing After Effects 2022 version...");
    EXPECT_EQ(ProgressLine(kFirstVersionStep + 1, releases),
              "Installing After Effects 2025 version...");
    EXPECT_EQ(ProgressLine(kFirstVersionStep + 2, releases), "Preparing to install...");
}

TEST(InstallPlanTest, ACheckedReleaseIsAValidChoice) {
    std::vector<VersionTarget> releases = {Release(L"25.0", "C:\\AE\\2025\\", false)};
    // Nothing checked anywhere is not a valid choice; one checked release alone makes it valid.
    EXPECT_FALSE(IsChoiceValid(TargetChecks{}, TargetPaths{}, releases));
    releases[0].checked = true;
    EXPECT_TRUE(IsChoiceValid(TargetChecks{}, TargetPaths{}, releases));
    // The fixed targets still count on their own.
    TargetChecks checked{};
    // A checked fixed target is enough, even with every folder empty and the release unchecked.
    checked[5] = true;
    releases[0].checked = false;
    EXPECT_TRUE(IsChoiceValid(checked, TargetPaths{}, releases));
}

}  // namespace

}  // namespace quivera
