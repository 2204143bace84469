#include "installer/app/host_versions.h"

#include <windows.h>

#include <algorithm>
#include <tuple>

#include "installer/toolkit/ov_text.h"

namespace quivera {

namespace {

constexpr std::size_t kMaxDigits = 3;

// One to three digits without a leading zero (a lone "0" is fine); its value, or -1.
int ParseNumber(const std::wstring& text) {
    if (text.empty() || text.size() > kMaxDigits) return -1;
    if (text.size() > 1 && text[0] == L'0') return -1;
    int value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// The release year's name for a major number, or empty when it has none.
std::string ReleaseName(int major) {
    // The three CC releases, then 2020 and 2021; 19 to 21 were never used.
    static const char* const kNamed[] = {"CC 2017", "CC 2018", "CC 2019", "2020", "2021"};
    if (major >= kFirstCurrentMajor && major < kFirstCurrentMajor + 5) {
        return kNamed[major - kFirstCurrentMajor];
    }
    if (major >= 22 && major <= 99) return std::to_string(2000 + major);
    return {};
}

// The folder as the file system compares it: no trailing separators, backslashes only.
std::wstring ComparableFolder(const std::string& path) {
    std::wstring folder = OvToUtf16(path);
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::optional<HostVersion> ParseCurrentVersion(const std::wstring& name) {
    const std::size_t dot = name.find(L'.');
    HostVersion version;
    version.name = name;
    version.major = ParseNumber(name.substr(0, dot));
    if (dot != std::wstring::npos) {
        version.hasMinor = true;
        version.minor = ParseNumber(name.substr(dot + 1));
        if (version.minor < 0) return std::nullopt;
    }
    if (version.major < kFirstCurrentMajor) return std::nullopt;
    return version;
}

std::string HostVersionLabel(const HostVersion& version) {
    const std::string number(version.name.begin(), version.name.end());  // digits and a dot
    const std::string release = ReleaseName(version.major);
    if (release.empty()) return "After Effects " + number;
    const bool plainRelease = version.hasMinor && version.minor == 0;
    return "After Effects " + release + (plainRelease ? "" : " (" + number + ")");
}

int HostVersionErrorCode(const HostVersion& version, int cause) {
    return 10 * version.major + cause;
}

std::vector<VersionTarget> CurrentVersionTargets(const FoundVersions& found) {
    std::vector<VersionTarget> targets;
    for (const auto& [name, path] : found) {
        const std::optional<HostVersion> version = ParseCurrentVersion(name);
        if (!version || path.empty()) continue;
        targets.push_back({*version, HostVersionLabel(*version), path, true});
    }
    std::sort(targets.begin(), targets.end(), [](const VersionTarget& a, const VersionTarget& b) {
        return std::tie(a.version.major, a.version.minor, a.version.name) <
               std::tie(b.version.major, b.version.minor, b.version.name);
    });
    // Oldest first, so an entry is dropped when a later one names the same folder.
    std::vector<VersionTarget> offered;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const std::wstring folder = ComparableFolder(targets[i].path);
        bool newerHasIt = false;
        for (std::size_t j = i + 1; j < targets.size() && !newerHasIt; ++j) {
            newerHasIt = SameFolder(folder, ComparableFolder(targets[j].path));
        }
        if (!newerHasIt) offered.push_back(std::move(targets[i]));
    }
    return offered;
}

}  // namespace quivera
