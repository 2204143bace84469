// The host's releases from CC 2017 (version 14.0) on. The fixed target table knows the
// six older version subkeys by name; every later release keeps the same registry layout
// with its own version number, so these are recognised by number, offered one check box
// each, and receive the 64-bit build.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quivera {

// The first version number after the fixed table's: CC 2017.
constexpr int kFirstCurrentMajor = 14;

// A version subkey name read as a number, "25.0" or "27".
struct HostVersion {
    int major = 0;
    int minor = 0;          // 0 when the name has no minor part
    bool hasMinor = false;  // "27.0" rather than "27"
    std::wstring name;      // the subkey's name as the host wrote it
};

// A subkey name that is a version number of 14.0 or more: a major number and an optional
// minor one, each one to three decimal digits without leading zeros ("0" itself is fine),
// joined by one dot. Anything else (a name of the fixed table, an older number, a word,
// "25.0.1", "025.0", " 25.0") is no such version.
std::optional<HostVersion> ParseCurrentVersion(const std::wstring& name);

// The check-box label: "After Effects CC 2017" to "CC 2019" for 14 to 16, "After Effects
// 2020" and "2021" for 17 and 18, and "After Effects 20NN" for majors 22 to 99 (since
// 2022 the major number is the release year's last two digits). A subkey other than
// "N.0" adds its number: "After Effects 2024 (24.1)". A major with no known year (19 to
// 21, 100 and up) is named by its number: "After Effects 19.0".
std::string HostVersionLabel(const HostVersion& version);

// Error code of a failed write: 10 x the major number + the cause (2 to 5), so that the
// digits before the last one name the release (254: After Effects 2025, cause 4). The
// fixed targets' codes are 12 to 95 and stay as they are; these start at 142.
int HostVersionErrorCode(const HostVersion& version, int cause);

// A found release offered as an install target of the 64-bit build.
struct VersionTarget {
    HostVersion version;
    std::string label;
    std::string path;  // the plug-in folder, UTF-8, as the registry holds it
    bool checked = true;
};

// Version subkey names found, by name, with their plug-in folders (UTF-8). A later
// registry view replaces an earlier view's entry of the same name.
using FoundVersions = std::map<std::wstring, std::string>;

// The found releases as the wizard offers them: oldest first (by major, then minor
// number, then name). Point releases that registered a subkey of their own ("24.1" beside
// "24.0") are separate installs and stay separate entries, except where two subkeys name
// the same folder (compared without case, slash direction or trailing separators): that
// folder is offered once, under the newest of them.
std::vector<VersionTarget> CurrentVersionTargets(const FoundVersions& found);

}  // namespace quivera
