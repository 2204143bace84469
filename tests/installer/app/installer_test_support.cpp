/*
 * Test helpers for the installer tests. Scratch folders and registry fixtures clear their target
 * when constructed and again when destroyed, so leftovers from an earlier run cannot leak into a
 * test. The remaining functions are file, folder and resource readers and a GDI+ PNG writer. A
 * global test environment removes the per-program Wine setting once all tests finish.
 */
#include "tests/installer/app/installer_test_support.h"

// clang-format off
#include <windows.h>
#include <objidl.h>  // GDI+ needs the COM declarations first
#include <gdiplus.h>
// clang-format on

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace quivera {

namespace {

// The toolkit's test support asks Wine, through a per-program setting, to frame this
// program's windows itself; the setting is removed again when the program ends.
class WineProgramSettingsCleanup : public ::testing::Environment {
public:
    // Runs once after every test has finished. It builds the key from the executable's file name,
    // for example C:\t\installer_tests.exe gives Software\Wine\AppDefaults\installer_tests.exe.
    // Neither deletion is checked, so an absent key is simply ignored.
    void TearDown() override {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring program = path;
        // With no separator, find_last_of returns npos, and npos + 1 wraps to 0, so the whole
        // string is kept.
        program = program.substr(program.find_last_of(L"\\/") + 1);
        const std::wstring key = L"Software\\Wine\\AppDefaults\\" + program;
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    }
};

::testing::Environment* const kWineProgramSettingsCleanup =
    ::testing::AddGlobalTestEnvironment(new WineProgramSettingsCleanup);

}  // namespace

// GetTempPathW returns a path ending in a backslash, so the name is appended directly. For process
// 4312 the second folder is <temp>quivera-installer-test-4312-2. Deleting first clears anything
// left by an earlier process with the same id.
ScratchFolder::ScratchFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    path_ = std::wstring(temp) + L"quivera-installer-test-" +
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    DeleteTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
}

// Takes a caller-chosen path, which is wiped and recreated just like a generated one.
ScratchFolder::ScratchFolder(std::wstring path) : path_(std::move(path)) {
    DeleteTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() {
    DeleteTree(path_);
}

// A missing path is ignored. The read-only attribute is cleared first because DeleteFileW refuses
// read-only files. Folders are emptied depth-first because RemoveDirectoryW only removes empty
// folders.
void DeleteTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    for (const std::wstring& name : FolderEntries(path)) DeleteTree(path + L"\\" + name);
    RemoveDirectoryW(path.c_str());
}

bool FileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that cannot be opened yields an empty vector rather than an error.
std::vector<char> ReadFileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Existing content is truncated, so the file ends up holding exactly these bytes.
void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The "." and ".." entries are dropped so that DeleteTree does not recurse into itself or its
// parent. A missing or unlistable folder yields an empty list.
std::vector<std::wstring> FolderEntries(const std::wstring& path) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
}

// Looks only in the running executable's RCDATA resources. An unknown id returns an empty vector.
std::vector<char> ResourceBytes(int id) {
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), RT_RCDATA);
    if (!resource) return {};
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    return std::vector<char>(data, data + SizeofResource(module, resource));
}

RegistryFixture::RegistryFixture(HKEY root, std::wstring path, REGSAM view)
    : root_(root), path_(std::move(path)), view_(view) {
    // A key left behind by an interrupted run would change what the test sees.
    Remove();
}

RegistryFixture::~RegistryFixture() {
    Remove();
}

// The key is opened in the fixture's registry view. Its subkeys and values are cleared first, then
// the key itself is deleted in that same view. If the key is absent, nothing happens.
void RegistryFixture::Remove() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_, path_.c_str(), 0, KEY_ALL_ACCESS | view_, &key) == ERROR_SUCCESS) {
        RegDeleteTreeW(key, nullptr);
        RegCloseKey(key);
        RegDeleteKeyExW(root_, path_.c_str(), view_, 0);
    }
}

// Creates any missing keys along the path. An empty subkey means the fixture's own key. The caller
// must close the returned handle. A failed creation records a non-fatal test failure, and the test
// keeps running.
HKEY RegistryFixture::Open(const std::wstring& subkey) {
    const std::wstring full = subkey.empty() ? path_ : path_ + L"\\" + subkey;
    HKEY key = nullptr;
    const LONG result = RegCreateKeyExW(root_, full.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_,
                                        nullptr, &key, nullptr);
    EXPECT_EQ(result, ERROR_SUCCESS) << "cannot create the test key";
    return key;
}

// The size includes the terminating null: "abc" is stored as (3 + 1) * 2 = 8 bytes.
void RegistryFixture::SetString(const std::wstring& subkey, const std::wstring& name,
                                const std::wstring& value) {
    const HKEY key = Open(subkey);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void RegistryFixture::SetDword(const std::wstring& subkey, const std::wstring& name, DWORD value) {
    const HKEY key = Open(subkey);
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

// Unlike SetString and SetDword, the write result is checked here.
void RegistryFixture::SetValue(const std::wstring& subkey, const std::wstring& name, DWORD type,
                               const void* data, DWORD bytes) {
    const HKEY key = Open(subkey);
    EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void RegistryFixture::CreateKey(const std::wstring& subkey) {
    RegCloseKey(Open(subkey));
}

// Pixels are row-major, one 32-bit value each, so a 2×3 image needs exactly 6. The PNG encoder is
// found by its MIME type, and the function returns false if none is installed.
bool SavePng(const std::wstring& path, const std::vector<std::uint32_t>& pixels, int width,
             int height) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
        return false;
    }
    UINT count = 0;
    UINT bytes = 0;
    Gdiplus::GetImageEncodersSize(&count, &bytes);
    std::vector<char> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, bytes, encoders);
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) != L"image/png") continue;
        std::vector<std::uint32_t> copy = pixels;
        // The stride is width * 4 bytes. PixelFormat32bppRGB ignores the top byte of each pixel.
        // The copy supplies the writable buffer that the constructor's BYTE* parameter takes.
        Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppRGB,
                               reinterpret_cast<BYTE*>(copy.data()));
        return bitmap.Save(path.c_str(), &encoders[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

}  // namespace quivera
