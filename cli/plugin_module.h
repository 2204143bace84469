// A loaded plug-in module and its entry point.
#pragma once

#include <optional>
#include <string>

#include "cli/pipl_reader.h"
#include "effect/shell/ae/ae_host.h"

namespace quivera {

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // Loads the module at `path` (UTF-8) and finds its entry point. On Windows, as the
    // compositing host does, the module's property list (PiPL) must declare an effect and
    // name the entry point for this architecture; a module without one is refused. The
    // native module (a shared library the host never sees) carries no property list: its
    // entry point is PluginMain. On failure returns false and `error` says why.
    bool Load(const std::string& path, std::string& error);
    // Unloads the module (FreeLibrary / dlclose). False when the platform refused.
    bool Unload();
    // Drives an entry point linked into this program instead of a loaded module: fuzz
    // targets link the effect in, so that coverage and sanitizers see its code.
    void Adopt(PF_PluginMainFunc entry) {
        Unload();
        entry_ = entry;
        path_.clear();
    }

    bool IsLoaded() const { return handle_ != nullptr; }
    PF_PluginMainFunc Entry() const { return entry_; }
    const std::string& Path() const { return path_; }
    // What the module's property list declares; none for a native module.
    const std::optional<EffectPipl>& Pipl() const { return pipl_; }

    // The module that sits beside this executable: Quivera.aex on Windows, Quivera.so here.
    static std::string DefaultPath();

private:
    void* handle_ = nullptr;
    PF_PluginMainFunc entry_ = nullptr;
    std::string path_;
    std::optional<EffectPipl> pipl_;
};

}  // namespace quivera
