/*
 * Builds the ordered write list: the checked fixed targets by index, then the checked found
 * releases in the order given, then the custom folder.
 */
#include "installer/app/install_plan.h"

namespace quivera {

std::vector<PlannedTarget> PlanInstallation(const TargetChecks& checked, const TargetPaths& paths,
                                            const std::vector<VersionTarget>& versions,
                                            std::int32_t customBuild) {
    std::vector<PlannedTarget> plan;
    const auto addFixed = [&](int index) {
        if (!IsTargetSelected(index, checked, paths)) return;
        // The error base is 10 × (index + 1): CS6 at index 4 gets 50, and the cause is added when
        // writing fails.
        plan.push_back({index, kInstallTargets[index].summaryLabel, paths[index],
                        PayloadResource(index, customBuild), 10 * (index + 1)});
    };
    for (int i = 0; i < kCustomTarget; ++i) addFixed(i);
    for (std::size_t k = 0; k < versions.size(); ++k) {
        const VersionTarget& version = versions[k];
        if (!version.checked) continue;
        // A cause of 0 leaves 10 × major as the base, so major 25 gives 250.
        plan.push_back({kFirstVersionStep + static_cast<std::int32_t>(k), version.label + ": \n",
                        version.path, kPayload64Bit, HostVersionErrorCode(version.version, 0)});
    }
    addFixed(kCustomTarget);
    return plan;
}

}  // namespace quivera
