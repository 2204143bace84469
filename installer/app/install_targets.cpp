/*
 * Defines the nine-entry target table, whose order is the shared target index, and maps an index
 * to the plug-in build resource written there.
 */
#include "installer/app/install_targets.h"

namespace quivera {

// Only CS5 to CC 2015 name a registry subkey; the null keys of CS3, CS4 and Custom are never
// matched during detection.
const std::array<InstallTarget, kInstallTargetCount> kInstallTargets = {{
    {"CS3", nullptr, "CS3: \n", "Installing CS3 version..."},
    {"CS4", nullptr, "CS4: \n", "Installing CS4 version..."},
    {"CS5", L"10.0", "CS5: \n", "Installing CS5 version..."},
    {"CS5.5", L"10.5", "CS5.5: \n", "Installing CS5.5 version..."},
    {"CS6", L"11", "CS6: \n", "Installing CS6 version..."},
    {"CC", L"12", "CC: \n", "Installing CC version..."},
    {"CC 2014", L"13", "CC 2014: \n", "Installing CC 2014 version..."},
    {"CC 2015", L"13.5", "CC 2015: \n", "Installing CC 2015 version..."},
    {"Custom", nullptr, "Custom: \n", "Installing Custom version..."},
}};

int PayloadResource(int targetIndex, std::int32_t customBuild) {
    // CS3 and CS4 were 32-bit hosts; every later version is 64-bit.
    if (targetIndex < 2) return kPayload32Bit;
    // customBuild counts only here: any nonzero value selects the 64-bit build.
    if (targetIndex == kCustomTarget) return customBuild != 0 ? kPayload64Bit : kPayload32Bit;
    return kPayload64Bit;
}

}  // namespace quivera
