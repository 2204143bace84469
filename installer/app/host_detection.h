// Finds the host versions installed on the machine and the folders in which each of them
// expects plug-ins, from the host's own registry entries.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "installer/app/host_versions.h"
#include "installer/app/install_targets.h"

namespace quivera {

// Where the host publishes one subkey per installed version, under HKEY_LOCAL_MACHINE.
constexpr wchar_t kHostVersionsKey[] = L"SOFTWARE\\Adobe\\After Effects";

// Scans the version subkeys of root\keyPath in one registry view (use64: the 64-bit view,
// otherwise the process's default view) and overwrites the path of every recognised
// version found there. A version whose "PluginInstallPath" is missing, not a string or
// too long for its buffer is left alone. With `current`, releases of 14.0 and later are
// gathered there by subkey name as well; their paths are read whatever their length.
void ScanHostVersions(HKEY root, const wchar_t* keyPath, bool use64,
                      std::array<std::string, kInstallTargetCount>& targetPath,
                      FoundVersions* current = nullptr);

// The whole string value of key\subkey (REG_SZ, or REG_EXPAND_SZ with its variables
// expanded), however long, read in the given registry view; nothing when it is missing,
// of another type, empty or longer than any Windows path (32,767 characters).
std::optional<std::wstring> ReadPathValue(HKEY key, const wchar_t* subkey, const wchar_t* value,
                                          REGSAM view);

}  // namespace quivera
