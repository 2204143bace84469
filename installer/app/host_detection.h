// Finds the host versions installed on the machine and the folders in which each of them
// expects plug-ins, from the host's own registry entries.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "installer/app/install_targets.h"

namespace quivera {

// Where the host publishes one subkey per installed version, under HKEY_LOCAL_MACHINE.
constexpr wchar_t kHostVersionsKey[] = L"SOFTWARE\\Adobe\\After Effects";

// Scans the version subkeys of root\keyPath in one registry view (use64: the 64-bit view,
// otherwise the process's default view) and overwrites the path of every recognised
// version found there. A version whose "PluginInstallPath" is missing, not a string or
// too long for its buffer is left alone.
void ScanHostVersions(HKEY root, const wchar_t* keyPath, bool use64,
                      std::array<std::string, kInstallTargetCount>& targetPath);

}  // namespace quivera
