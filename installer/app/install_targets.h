// The nine install targets in their fixed order. The index is shared by detection, the
// wizard and the worker, and its tens digit names the target in error codes.
#pragma once

#include <array>
#include <cstdint>

namespace quivera {

struct InstallTarget {
    const char* label;           // check-box label
    const wchar_t* registryKey;  // host version subkey; null when the host publishes none
    const char* summaryLabel;    // line before the target's folder in the summary
    const char* progressText;    // shown while the target is being written
};

constexpr int kInstallTargetCount = 9;
constexpr int kCustomTarget = 8;  // the folder the user picks

extern const std::array<InstallTarget, kInstallTargetCount> kInstallTargets;

// The plug-in builds carried as RCDATA resources.
constexpr int kPayload32Bit = 300;
constexpr int kPayload64Bit = 400;

// customBuild: 0 = 32-bit, 1 = 64-bit; it only matters for the custom folder.
int PayloadResource(int targetIndex, std::int32_t customBuild);

}  // namespace quivera
