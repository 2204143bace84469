// What an installation writes, in order: every selected target with the texts, payload
// and error codes it is shown and written with. The summary, the worker and the progress
// line all follow this one list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/app/host_versions.h"
#include "installer/app/wizard_text.h"

namespace quivera {

// currentStep of the found release k (0 = the oldest): the fixed targets keep their
// indices 0 to 8.
constexpr std::int32_t kFirstVersionStep = kInstallTargetCount;

struct PlannedTarget {
    std::int32_t step;         // currentStep while it is written
    std::string summaryLabel;  // "CS6: \n", "After Effects 2025: \n"
    std::string path;          // UTF-8
    int payload;               // RCDATA resource written
    int errorBase;             // errorCode = errorBase + cause
};

// The selected targets in the order of the versions page: the fixed versions (CS3 to
// CC 2015), the found releases oldest first, then the custom folder. A fixed version
// counts when checked, a release when checked, the custom folder when checked and chosen
// (IsTargetSelected); the worker passes over a target without a folder. Releases get the
// 64-bit build and the codes of HostVersionErrorCode; the fixed targets their table's
// build and 10 x (index + 1) + cause.
std::vector<PlannedTarget> PlanInstallation(const TargetChecks& checked, const TargetPaths& paths,
                                            const std::vector<VersionTarget>& versions,
                                            std::int32_t customBuild);

}  // namespace quivera
