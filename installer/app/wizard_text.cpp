/*
 * Builds the installer wizard's captions and page texts from the identity macros and constants. It
 * also derives whether the versions page may be left, the summary and the progress line from two
 * parallel per-target arrays, one of check states and one of folder paths, indexed 0 to
 * kInstallTargetCount - 1. IsTargetSelected is the one selection rule that IsChoiceValid and
 * SummaryText both apply, so the summary lists exactly the targets that make the choice valid.
 */
#include "installer/app/wizard_text.h"

#include <cstdio>

#include "effect_identity.h"

namespace quivera {

const char kInstallerTitle[] = QUIVERA_IDENTITY_NAME " for After Effects Installer";
const char kPaintedTitle[] = QUIVERA_IDENTITY_NAME " for AE Installer";
const char kVersionsPageText[] =
    "Select which versions of Adobe After Effects you want to install " QUIVERA_IDENTITY_NAME
    " on:";
const char kSummaryPageText[] =
    "Click Next to continue with the installation, or click Back if you want to review or "
    "change any settings.";
const char kInstallingPageText[] = "Installing " QUIVERA_IDENTITY_NAME " for AE, please wait...";
const char kFinishedPageText[] = QUIVERA_IDENTITY_NAME
    " for AE has been successfully installed!\n\nClick Finish to close the installer.";

// Formats into a fixed 512-byte buffer; snprintf truncates a longer result instead of writing past
// it. The third version number is always printed as 0.
std::string WelcomeText() {
    char text[512];
    std::snprintf(text, sizeof text,
                  "This will install %s %d.%d.%d (%d) plugin on your computer.\n\nIt is "
                  "recommended that you close all other applications before continuing.\n\nClick "
                  "Next to continue, or Cancel to exit the installer.",
                  identity::kName, identity::kVersionMajor, identity::kVersionMinor, 0,
                  identity::kVersionBuild);
    return text;
}

bool IsTargetSelected(int index, const TargetChecks& checked, const TargetPaths& paths) {
    if (!checked[index]) return false;
    // Only the custom target also needs a non-empty folder; any other checked index counts as
    // selected.
    return index != kCustomTarget || !paths[index].empty();
}

bool IsChoiceValid(const TargetChecks& checked, const TargetPaths& paths) {
    for (int i = 0; i < kInstallTargetCount; ++i) {
        if (IsTargetSelected(i, checked, paths)) return true;
    }
    return false;
}

std::string SummaryText(const TargetChecks& checked, const TargetPaths& paths) {
    std::string text = std::string("Installing ") + identity::kName + " on:\n\n";
    for (int i = 0; i < kInstallTargetCount; ++i) {
        if (!IsTargetSelected(i, checked, paths)) continue;
        // Each entry is the target's summary label directly followed by its folder, then a blank
        // line; with nothing selected only the heading remains.
        text += kInstallTargets[i].summaryLabel;
        text += paths[i];
        text += "\n\n";
    }
    return text;
}

std::string ProgressLine(int currentStep) {
    // A step of -1 (nothing written yet), or any index outside the target table, falls back to the
    // preparing line.
    if (currentStep >= 0 && currentStep < kInstallTargetCount) {
        return kInstallTargets[currentStep].progressText;
    }
    return "Preparing to install...";
}

std::string InstallErrorText(int errorCode) {
    return std::string("An error occurred while installing ") + identity::kName +
           ".\nPlease contact support.\nError code:" + std::to_string(errorCode);
}

}  // namespace quivera
