// The texts the wizard shows, composed from the window's state.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "installer/app/install_targets.h"

namespace quivera {

extern const char kInstallerTitle[];  // the window's caption
extern const char kPaintedTitle[];    // drawn at the top of every page
extern const char kVersionsPageText[];
extern const char kSummaryPageText[];
extern const char kInstallingPageText[];
extern const char kFinishedPageText[];

struct PlannedTarget;
struct VersionTarget;

using TargetChecks = std::array<bool, kInstallTargetCount>;
using TargetPaths = std::array<std::string, kInstallTargetCount>;

// The welcome page's text, naming the plug-in's version.
std::string WelcomeText();

// Targets 0 to 7 count when checked; the custom folder only when checked and chosen.
bool IsTargetSelected(int index, const TargetChecks& checked, const TargetPaths& paths);
// The wizard may leave the versions page only with at least one selected target.
bool IsChoiceValid(const TargetChecks& checked, const TargetPaths& paths);
// The same with the found releases of 14.0 and later, which count when checked.
bool IsChoiceValid(const TargetChecks& checked, const TargetPaths& paths,
                   const std::vector<VersionTarget>& versions);

// "Installing Quivera on:" and every selected target's label and folder.
std::string SummaryText(const TargetChecks& checked, const TargetPaths& paths);
// The same for a planned installation, which may hold found releases.
std::string SummaryText(const std::vector<PlannedTarget>& plan);

// The progress line of the installing page for the target being written (-1: none yet).
std::string ProgressLine(int currentStep);
// The same where currentStep may name a found release (PlannedTarget::step).
std::string ProgressLine(int currentStep, const std::vector<VersionTarget>& versions);

// The error popup's text for a failed installation.
std::string InstallErrorText(int errorCode);

}  // namespace quivera
