// Our own host: the host side of the effect interface, driving a plug-in module through
// its entry point exactly as the compositing host does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/ae_host.h"
#include "param_store.h"
#include "plugin_module.h"

// Faults the host can inject into its own callbacks, to prove that the module survives
// what a real host may do.
enum class HostFault {
    None,
    AccessViolation,  // the callback touches memory it does not own
    Exception,        // the callback throws a C++ exception
    Handled,          // the callback faults and handles that itself, inside its own code
};

class Host {
public:
    explicit Host(PluginModule& module);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Sends one command with the current records; returns the entry point's result.
    PF_Err Send(A_long selector, void* extra = nullptr);

    PF_Err GlobalSetup() { return Send(PF_Cmd_GLOBAL_SETUP); }
    PF_Err ParamsSetup() { return Send(PF_Cmd_PARAMS_SETUP); }
    PF_Err GlobalSetdown() { return Send(PF_Cmd_GLOBAL_SETDOWN); }
    // Sends the about command with an empty message and returns what the module wrote.
    PF_Err About(std::string& text);

    // The parameters the module declared at its last parameter setup, with the values
    // checkouts return.
    ParamStore& Params() { return params_; }
    // Checkouts of this index fail and leave the definition as the module passed it.
    void WithholdParam(A_long index) { withheldParam_ = index; }

    // Every parameter checkout the module made, with the time it asked for.
    struct Checkout {
        A_long index;
        A_long time;
        A_long step;
        A_u_long scale;
    };
    std::vector<Checkout>& CheckoutLog() { return checkoutLog_; }

    PF_InData& InData() { return inData_; }
    PF_OutData& OutData() { return outData_; }

    // The next call of the host's handle allocator suffers `fault`.
    void InjectFault(HostFault fault) { pendingFault_ = fault; }
    // When set, the handle allocator returns no handle.
    void RefuseHandles(bool refuse) { refuseHandles_ = refuse; }
    // Handles the module holds right now.
    int LiveHandles() const { return liveHandles_; }

private:
    static PF_Handle PF_CALLBACK NewHandle(std::uint64_t size);
    static void PF_CALLBACK DisposeHandle(PF_Handle handle);
    static void* PF_CALLBACK LockHandle(PF_Handle handle);
    static void PF_CALLBACK UnlockHandle(PF_Handle handle);
    static A_char* PF_CALLBACK CopyString(A_char* dest, const A_char* src);
    static PF_Err PF_CALLBACK AddParam(PF_ProgPtr effect_ref, A_long index, PF_ParamDef* def);
    static PF_Err PF_CALLBACK CheckoutParam(PF_ProgPtr effect_ref, A_long index, A_long what_time,
                                            A_long time_step, A_u_long time_scale,
                                            PF_ParamDef* param);
    static PF_Err PF_CALLBACK CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param);

    void SufferPendingFault();

    PluginModule& module_;
    PF_InData inData_{};
    PF_OutData outData_{};
    PF_UtilCallbacks utils_{};
    ParamStore params_;
    A_long withheldParam_ = -1;
    std::vector<Checkout> checkoutLog_;
    HostFault pendingFault_ = HostFault::None;
    bool refuseHandles_ = false;
    int liveHandles_ = 0;
};

const char* HostFaultName(HostFault fault);
bool ParseHostFault(const std::string& name, HostFault& fault);
