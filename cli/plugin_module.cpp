/*
 * Loads an effect module in platform-specific steps: on Windows it first maps the file only as
 * data to copy out its first PIPL resource and check it with ReadEffectPipl, then loads it for
 * real and looks up the entry point the list names; elsewhere it opens a shared library with
 * dlopen and looks up PluginMain. The platform pieces sit behind the same helpers, so
 * PluginModule::Load keeps one order for both: release the old module, validate, open, resolve,
 * and only then record the new state.
 */
#include "cli/plugin_module.h"

#include <cstdint>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "cli/text_win.h"
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

#include "effect_identity.h"

namespace quivera {

namespace {

// What differs between the platforms: opening a library, finding a symbol, closing it,
// and where this executable lives.
#ifdef _WIN32

bool FullPath(const std::string& path, std::wstring& full, std::string& error) {
    // Four times MAX_PATH wide characters; a longer path is refused below rather than truncated.
    wchar_t buffer[MAX_PATH * 4];
    const std::wstring wide = Utf8ToWide(path);
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(buffer)), buffer, nullptr);
    // When the buffer is too small GetFullPathNameW returns the size it needs, terminator
    // included, so any n at least the buffer's size means the path did not fit.
    if (n == 0 || n >= std::size(buffer)) {
        error = "cannot resolve the path " + path;
        return false;
    }
    full.assign(buffer, n);
    return true;
}

BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
    auto* first = reinterpret_cast<std::wstring*>(found);
    // A name is either a string or a number (the host's tool writes 16000).
    *first = IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name))
                                  : std::wstring(name);
    // Returning FALSE stops the enumeration after the first name.
    return FALSE;
}

// The module's first PIPL resource, read without running any of its code.
bool ReadPiplResource(const std::string& path, std::vector<std::uint8_t>& bytes,
                      std::string& error) {
    std::wstring full;
    if (!FullPath(path, full, error)) return false;
    // Mapped as data and resources only, so none of the module's code, not even its DllMain, runs
    // while its list is read.
    HMODULE image = LoadLibraryExW(full.c_str(), nullptr,
                                   LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    std::wstring name;
    // The return value is not needed: with no PIPL resource `name` stays empty and the chain below
    // ends with data null.
    EnumResourceNamesW(image, L"PIPL", &TakeFirstName, reinterpret_cast<LONG_PTR>(&name));
    HRSRC found = name.empty() ? nullptr : FindResourceW(image, name.c_str(), L"PIPL");
    HGLOBAL loaded = found ? LoadResource(image, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (data) {
        const auto* begin = static_cast<const std::uint8_t*>(data);
        // Copied out now because the resource's memory belongs to the mapping that FreeLibrary
        // releases below.
        bytes.assign(begin, begin + SizeofResource(image, found));
    } else {
        error = path +
                " has no property list (PiPL resource): the host does not take it for a "
                "plug-in";
    }
    FreeLibrary(image);
    return data != nullptr;
}

// The key under which the property list names the entry point for this architecture.
constexpr std::uint32_t kEntryKey = sizeof(void*) == 8 ? kPiplEntryWin64 : kPiplEntryWin32;

void* OpenLibrary(const std::string& path, std::string& error) {
    std::wstring full;
    if (!FullPath(path, full, error)) return nullptr;
    // A full path, and its own folder first for anything it imports.
    HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return module;
}

void* FindSymbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool CloseLibrary(void* module) {
    return FreeLibrary(static_cast<HMODULE>(module)) != 0;
}

std::string DefaultModulePath() {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
    std::wstring dir(self, n);
    const auto slash = dir.find_last_of(L"\\/");
    // A file name with no separator falls back to the current folder.
    dir = slash == std::wstring::npos ? L"." : dir.substr(0, slash);
    return WideToUtf8(dir) + "\\" + identity::kWindowsModuleFile;
}

#else

void* OpenLibrary(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare name; make it a path.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every undefined symbol at once, so a missing dependency fails here rather
    // than during a render; RTLD_LOCAL keeps the module's symbols from serving libraries loaded
    // later.
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) error = std::string("cannot load ") + path + ": " + dlerror();
    return module;
}

void* FindSymbol(void* module, const char* name) {
    return dlsym(module, name);
}

bool CloseLibrary(void* module) {
    return dlclose(module) == 0;
}

std::string DefaultModulePath() {
    char self[PATH_MAX];
    // readlink appends no terminator, so the text is taken by its length n; on failure the folder
    // falls back to ".".
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(".");
    const auto slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/" + identity::kNativeModuleFile;
}

#endif

}  // namespace

PluginModule::~PluginModule() {
    // The result of Unload is dropped here; a destructor has no caller to report it to.
    Unload();
}

bool PluginModule::Load(const std::string& path, std::string& error) {
    // Releases any previous module first, so after a failed call nothing is loaded, not even the
    // old module.
    Unload();
    std::optional<EffectPipl> pipl;
    std::string entryName = "PluginMain";
#ifdef _WIN32
    std::vector<std::uint8_t> bytes;
    // The list is read and checked before OpenLibrary, so a module that is refused never has its
    // code run.
    if (!ReadPiplResource(path, bytes, error)) return false;
    EffectPiplResult read = ReadEffectPipl(bytes.data(), bytes.size(), kEntryKey);
    if (!read.ok()) {
        error = "refused " + path + ": " + read.error;
        return false;
    }
    entryName = read.effect.entryPoint;
    pipl = std::move(read.effect);
#endif
    void* module = OpenLibrary(path, error);
    if (!module) return false;
    auto entry = reinterpret_cast<PF_PluginMainFunc>(FindSymbol(module, entryName.c_str()));
    if (!entry) {
        CloseLibrary(module);  // the load has failed either way; this only releases it
        error = path + " does not export " + entryName +
                (pipl ? ", its property list's entry point" : "");
        return false;
    }
    // Members change only here, after every check has passed; a failure above leaves them as
    // Unload left them.
    handle_ = module;
    entry_ = entry;
    path_ = path;
    pipl_ = std::move(pipl);
    return true;
}

bool PluginModule::Unload() {
    // With no handle there is nothing to close, and that counts as success.
    if (!handle_) return true;
    const bool ok = CloseLibrary(handle_);
    // Cleared together, so Entry() and Pipl() no longer describe a library once it is released,
    // whether or not the platform reported success.
    handle_ = nullptr;
    entry_ = nullptr;
    pipl_.reset();
    return ok;
}

std::string PluginModule::DefaultPath() {
    return DefaultModulePath();
}

}  // namespace quivera
