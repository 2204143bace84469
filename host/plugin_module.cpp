/*
 * Loads a plug-in shared library at run time, checks that it exports PluginMain, and keeps its
 * handle and entry point until Unload or destruction. The platform helpers in the anonymous
 * namespace hide the Windows and POSIX differences, and Load, Unload and DefaultPath are their
 * only callers. Load unloads first, so one object holds at most one module.
 */
#include "plugin_module.h"

#ifdef _WIN32
#include <windows.h>

#include "text_win.h"
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace {

// What differs between the platforms: opening a library, finding a symbol, closing it,
// and where this executable lives.
#ifdef _WIN32

void* OpenLibrary(const std::string& path, std::string& error) {
    // The path arrives as UTF-8 and is widened before being made absolute. A result of 0 means
    // failure, and one at or past the buffer size means the buffer was too small, so both are
    // refused.
    const std::wstring wide = Utf8ToWide(path);
    wchar_t full[MAX_PATH * 4];
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full)) {
        error = "cannot resolve the path " + path;
        return nullptr;
    }
    // A full path, and its own folder first for anything it imports.
    HMODULE module = LoadLibraryExW(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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
    // The folder of the running executable is kept, with "." used when the call fails or no
    // separator is found, and the module's file name is appended.
    std::wstring dir(self, n);
    const auto slash = dir.find_last_of(L"\\/");
    dir = slash == std::wstring::npos ? L"." : dir.substr(0, slash);
    return WideToUtf8(dir + L"\\Quivera.aex");
}

#else

void* OpenLibrary(const std::string& path, std::string& error) {
    // dlopen searches the library path for a bare name; make it a path.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every undefined symbol at load, so a module missing one fails here rather
    // than mid-render. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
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
    // readlink does not terminate the string, so its returned length is used. When it fails, the
    // folder falls back to ".".
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string(".");
    const auto slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/Quivera.so";
}

#endif

}  // namespace

PluginModule::~PluginModule() {
    Unload();
}

bool PluginModule::Load(const std::string& path, std::string& error) {
    // Releasing any module already held first means a failed Load leaves the object empty rather
    // than still holding the old module.
    Unload();
    void* module = OpenLibrary(path, error);
    if (!module) return false;
    auto entry = reinterpret_cast<PF_PluginMainFunc>(FindSymbol(module, "PluginMain"));
    if (!entry) {
        // The library just opened is closed again so nothing stays loaded when the entry point is
        // missing.
        CloseLibrary(module);
        error = path + " does not export PluginMain";
        return false;
    }
    handle_ = module;
    entry_ = entry;
    path_ = path;
    return true;
}

bool PluginModule::Unload() {
    // Unloading an empty object succeeds. The handle and entry are cleared even when closing
    // fails, while path_ keeps the last loaded path.
    if (!handle_) return true;
    const bool ok = CloseLibrary(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
    return ok;
}

std::string PluginModule::DefaultPath() {
    return DefaultModulePath();
}
