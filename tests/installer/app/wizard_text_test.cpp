// The texts the wizard composes, the validation of the choice and the payload per target.
#include "installer/app/wizard_text.h"

#include <gtest/gtest.h>

#include "effect_identity.h"
#include "installer/app/install_targets.h"
#include "installer/app/run_installer.h"

namespace quivera {

namespace {

// Checks the wizard's pure text and table functions without any window: the welcome, summary,
// progress and error texts, IsChoiceValid, PayloadResource, the kInstallTargets table and
// HasElevationMarker. Target indices follow kInstallTargets, where index 4 is CS6, 7 is CC 2015
// and the last entry, 8, is Custom, so several tests use those numbers directly. TargetChecks and
// TargetPaths are indexed the same way and are always passed together.
TEST(WizardTextTest, WelcomeTextNamesTheVersion) {
    // MAJOR.MINOR.0 (BUILD), from the project version.
    const std::string version = std::to_string(identity::kVersionMajor) + "." +
                                std::to_string(identity::kVersionMinor) + ".0 (" +
                                std::to_string(identity::kVersionBuild) + ")";
    EXPECT_EQ(WelcomeText(),
              "This will install Quivera " + version +
                  " plugin on your computer.\n\n"
                  "It is recommended that you close all other applications before continuing.\n\n"
                  "Click Next to continue, or Cancel to exit the installer.");
}

TEST(WizardTextTest, SummaryListsSelectedTargetsInOrder) {
    TargetChecks checked{};
    TargetPaths paths;
    // Paths end in a backslash and are copied into the text unchanged.
    paths[4] = "C:\\AE\\CS6\\Plug-ins\\";
    paths[7] = "C:\\AE\\CC 2015\\Plug-ins\\";
    checked[4] = checked[7] = true;
    // Entries come in target order, each as the target's summaryLabel, then its path, then a blank
    // line.
    EXPECT_EQ(SummaryText(checked, paths),
              "Installing Quivera on:\n\n"
              "CS6: \nC:\\AE\\CS6\\Plug-ins\\\n\n"
              "CC 2015: \nC:\\AE\\CC 2015\\Plug-ins\\\n\n");

    checked[4] = false;  // unchecked targets are left out
    EXPECT_EQ(SummaryText(checked, paths),
              "Installing Quivera on:\n\nCC 2015: \nC:\\AE\\CC 2015\\Plug-ins\\\n\n");
}

// One case: whether the Custom box is checked, the folder chosen, and whether the choice is valid
// and Custom is listed in the summary.
struct CustomCase {
    bool checked;
    const char* path;
    bool listed;
};

class CustomSummaryTest : public ::testing::TestWithParam<CustomCase> {};

// The custom folder counts only when its box is checked and a folder was chosen.
TEST_P(CustomSummaryTest, CustomFolderNeedsBoxAndFolder) {
    TargetChecks checked{};
    TargetPaths paths;
    checked[kCustomTarget] = GetParam().checked;
    paths[kCustomTarget] = GetParam().path;
    EXPECT_EQ(IsChoiceValid(checked, paths), GetParam().listed);
    // The expected text when Custom is listed: the header and the Custom entry, with the path
    // exactly as given, forward slashes kept.
    const std::string listed =
        std::string("Installing Quivera on:\n\nCustom: \n") + GetParam().path + "\n\n";
    EXPECT_EQ(SummaryText(checked, paths),
              GetParam().listed ? listed : std::string("Installing Quivera on:\n\n"));
}

// Of the four combinations, only a checked box together with a non-empty path counts. A checked
// box with an empty path is still invalid.
INSTANTIATE_TEST_SUITE_P(Custom, CustomSummaryTest,
                         ::testing::Values(CustomCase{false, "", false},
                                           CustomCase{true, "", false},
                                           CustomCase{false, "C:/My Plugins", false},
                                           CustomCase{true, "C:/My Plugins", true}));

TEST(WizardTextTest, AnyCheckedVersionMakesAValidChoice) {
    TargetPaths paths;
    // Each target before Custom makes the choice valid on its own, even with all paths empty.
    for (int i = 0; i < kCustomTarget; ++i) {
        TargetChecks checked{};
        checked[i] = true;
        EXPECT_TRUE(IsChoiceValid(checked, paths)) << "target " << i;
    }
    // A choice with nothing checked is invalid.
    EXPECT_FALSE(IsChoiceValid(TargetChecks{}, paths));
}

TEST(WizardTextTest, ProgressLineFollowsTheCurrentTarget) {
    // -1 gives the preparing text, and so does 9, one past the last target.
    EXPECT_EQ(ProgressLine(-1), "Preparing to install...");
    EXPECT_EQ(ProgressLine(4), "Installing CS6 version...");
    EXPECT_EQ(ProgressLine(7), "Installing CC 2015 version...");
    EXPECT_EQ(ProgressLine(8), "Installing Custom version...");
    EXPECT_EQ(ProgressLine(9), "Preparing to install...");
}

TEST(WizardTextTest, ErrorTextEndsWithTheCode) {
    // No space follows the colon before the code, unlike the summary labels.
    EXPECT_EQ(InstallErrorText(54),
              "An error occurred while installing Quivera.\nPlease contact support.\n"
              "Error code:54");
}

TEST(InstallTargetTest, PayloadPerTarget) {
    // Targets 0 and 1 give 300 even when the second argument is 1, and targets 2 up to Custom give
    // 400 for both arguments. Custom alone takes its resource from the second argument: 0 gives
    // 300 and 1 gives 400.
    EXPECT_EQ(PayloadResource(0, 1), 300);
    EXPECT_EQ(PayloadResource(1, 1), 300);
    for (int i = 2; i < kCustomTarget; ++i) {
        EXPECT_EQ(PayloadResource(i, 0), 400) << "target " << i;
        EXPECT_EQ(PayloadResource(i, 1), 400) << "target " << i;
    }
    EXPECT_EQ(PayloadResource(kCustomTarget, 0), 300);
    EXPECT_EQ(PayloadResource(kCustomTarget, 1), 400);
}

TEST(InstallTargetTest, LabelsAndKeysInFixedOrder) {
    const char* labels[] = {"CS3", "CS4",     "CS5",     "CS5.5", "CS6",
                            "CC",  "CC 2014", "CC 2015", "Custom"};
    // The first two targets and Custom have no registry key; the others use the same version
    // strings that the tour tests write under the hosts key.
    const wchar_t* keys[] = {nullptr, nullptr, L"10.0", L"10.5", L"11",
                             L"12",   L"13",   L"13.5", nullptr};
    for (int i = 0; i < kInstallTargetCount; ++i) {
        EXPECT_STREQ(kInstallTargets[i].label, labels[i]);
        // summaryLabel and progressText are built from label in exactly the forms that SummaryText
        // and ProgressLine emit.
        EXPECT_EQ(std::string(kInstallTargets[i].summaryLabel), std::string(labels[i]) + ": \n");
        EXPECT_EQ(std::string(kInstallTargets[i].progressText),
                  std::string("Installing ") + labels[i] + " version...");
        if (keys[i]) {
            EXPECT_STREQ(kInstallTargets[i].registryKey, keys[i]);
        } else {
            EXPECT_EQ(kInstallTargets[i].registryKey, nullptr);
        }
    }
}

struct MarkerCase {
    const wchar_t* commandLine;
    bool elevated;
};

class ElevationMarkerTest : public ::testing::TestWithParam<MarkerCase> {};

// The marker is the exact text /UAC anywhere in the command line, and a null command line counts
// as having no marker.
TEST_P(ElevationMarkerTest, FoundAnywhereCaseSensitively) {
    EXPECT_EQ(HasElevationMarker(GetParam().commandLine), GetParam().elevated);
}

// Lower or mixed case, a missing slash and a space after the slash all fail, while text joined on
// either side still matches.
INSTANTIATE_TEST_SUITE_P(Markers, ElevationMarkerTest,
                         ::testing::Values(MarkerCase{L"/UAC", true}, MarkerCase{L"x/UACy", true},
                                           MarkerCase{L"--silent /UAC --x", true},
                                           MarkerCase{L"/uac", false}, MarkerCase{L"/Uac", false},
                                           MarkerCase{L"UAC", false}, MarkerCase{L"/ UAC", false},
                                           MarkerCase{L"", false}, MarkerCase{nullptr, false}));

}  // namespace

}  // namespace quivera
