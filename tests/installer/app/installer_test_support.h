// Fixtures shared by the installer application's tests: scratch folders on disk and
// registry keys that are removed again when the test ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quivera {

// A new empty folder under the temporary folder, deleted with its content at the end.
class ScratchFolder {
public:
    ScratchFolder();
    // A folder at a fixed place, owned by the test: emptied first, deleted at the end.
    explicit ScratchFolder(std::wstring path);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::wstring& Path() const { return path_; }
    std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

private:
    std::wstring path_;
};

void DeleteTree(const std::wstring& path);
bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
std::vector<char> ReadFileBytes(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// Names of the entries of a folder, without "." and "..".
std::vector<std::wstring> FolderEntries(const std::wstring& path);

// Writes 0xRRGGBB pixels (row by row) as a PNG file (GDI+ must be running).
bool SavePng(const std::wstring& path, const std::vector<std::uint32_t>& pixels, int width,
             int height);

// The bytes of an RCDATA resource of this program.
std::vector<char> ResourceBytes(int id);

// A registry key owned by one test (in one view of HKEY_LOCAL_MACHINE, or under any root):
// removed with everything below it when the fixture is made and again when it ends.
class RegistryFixture {
public:
    // view: 0 for the default view, KEY_WOW64_64KEY or KEY_WOW64_32KEY.
    RegistryFixture(HKEY root, std::wstring path, REGSAM view = 0);
    ~RegistryFixture();
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;

    // Creates root\path\subkey (and the path) and sets a string value in it.
    void SetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
    void SetDword(const std::wstring& subkey, const std::wstring& name, DWORD value);
    // Any type and bytes, e.g. REG_EXPAND_SZ or a string without its terminator.
    void SetValue(const std::wstring& subkey, const std::wstring& name, DWORD type,
                  const void* data, DWORD bytes);
    void CreateKey(const std::wstring& subkey);

private:
    HKEY Open(const std::wstring& subkey);
    void Remove();

    HKEY root_;
    std::wstring path_;
    REGSAM view_;
};

// What the registry's two views hold of the host's versions, and the version boxes the
// installer shows for it, top to bottom.
struct HostRegistryCase {
    const char* what;
    void (*prepare)(RegistryFixture& hosts64, RegistryFixture& hosts32);
    std::vector<std::string> labels;
};

inline const HostRegistryCase kNoHostKey{
    "no host key at all", [](RegistryFixture&, RegistryFixture&) {}, {}};

inline const HostRegistryCase kThreeHostVersions{
    "CS6, CC and CC 2015",
    [](RegistryFixture& r64, RegistryFixture&) {
        r64.SetString(L"After Effects\\11", L"PluginInstallPath", L"C:\\AE\\CS6\\Plug-ins\\");
        r64.SetString(L"After Effects\\12", L"PluginInstallPath", L"C:\\AE\\CC\\Plug-ins\\");
        r64.SetString(L"After Effects\\13.5", L"PluginInstallPath", L"C:\\AE\\CC 2015\\Plug-ins\\");
    },
    {"CS6", "CC", "CC 2015"}};

// A version number the installer does not know, a key without the value, a value that is
// not a string and a path too long for its buffer, beside one good entry.
inline const HostRegistryCase kEntriesPassedOver{
    "entries that are passed over",
    [](RegistryFixture& r64, RegistryFixture&) {
        r64.SetString(L"After Effects\\12.0", L"PluginInstallPath", L"C:\\AE\\CC\\");
        r64.CreateKey(L"After Effects\\10.0");
        r64.SetDword(L"After Effects\\10.5", L"PluginInstallPath", 1);
        r64.SetString(L"After Effects\\13", L"PluginInstallPath",
                      L"C:\\" + std::wstring(124, L'x'));
        r64.SetString(L"After Effects\\11", L"PluginInstallPath", L"C:\\AE\\CS6\\");
    },
    {"CS6"}};

inline const HostRegistryCase kBothRegistryViews{
    "both registry views",
    [](RegistryFixture& r64, RegistryFixture& r32) {
        r32.SetString(L"After Effects\\10.0", L"PluginInstallPath", L"C:\\AE32\\CS5\\");
        r32.SetString(L"After Effects\\13", L"PluginInstallPath", L"C:\\AE32\\CC 2014\\");
        r64.SetString(L"After Effects\\13", L"PluginInstallPath", L"C:\\AE64\\CC 2014\\");
    },
    {"CS5", "CC 2014"}};

// Today's hosts beside CC 2015; a name that is no version number and 12.0 are passed over.
inline const HostRegistryCase kCurrentReleases{
    "CC 2015, 2024, 2025 and 2026",
    [](RegistryFixture& r64, RegistryFixture&) {
        r64.SetString(L"After Effects\\26.0", L"PluginInstallPath", L"C:\\AE\\2026\\Plug-ins\\");
        r64.SetString(L"After Effects\\13.5", L"PluginInstallPath", L"C:\\AE\\CC 2015\\Plug-ins\\");
        r64.SetString(L"After Effects\\24.0", L"PluginInstallPath", L"C:\\AE\\2024\\Plug-ins\\");
        r64.SetString(L"After Effects\\Beta", L"PluginInstallPath", L"C:\\AE\\Beta\\Plug-ins\\");
        r64.SetString(L"After Effects\\12.0", L"PluginInstallPath", L"C:\\AE\\CC\\Plug-ins\\");
        r64.SetString(L"After Effects\\25.0", L"PluginInstallPath", L"C:\\AE\\2025\\Plug-ins\\");
    },
    {"CC 2015", "After Effects 2024", "After Effects 2025", "After Effects 2026"}};

// Releases in both views: one entry per name, the 64-bit view's folder where both have it.
inline const HostRegistryCase kReleasesInBothViews{
    "releases in both registry views",
    [](RegistryFixture& r64, RegistryFixture& r32) {
        r32.SetString(L"After Effects\\18.0", L"PluginInstallPath", L"C:\\AE32\\2021\\");
        r32.SetString(L"After Effects\\25.0", L"PluginInstallPath", L"C:\\AE32\\2025\\");
        r64.SetString(L"After Effects\\25.0", L"PluginInstallPath", L"C:\\AE64\\2025\\");
        r64.SetString(L"After Effects\\14.0", L"PluginInstallPath", L"C:\\AE64\\CC 2017\\");
    },
    {"After Effects CC 2017", "After Effects 2021", "After Effects 2025"}};

}  // namespace quivera
