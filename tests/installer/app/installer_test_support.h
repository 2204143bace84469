// Fixtures shared by the installer application's tests: scratch folders on disk and
// registry keys that are removed again when the test ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Screen pixels (0xRRGGBB, row by row) of a rectangle in screen coordinates.
std::vector<std::uint32_t> CaptureScreen(const RECT& screen);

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
    void CreateKey(const std::wstring& subkey);

private:
    HKEY Open(const std::wstring& subkey);
    void Remove();

    HKEY root_;
    std::wstring path_;
    REGSAM view_;
};
