/*
 * Implements the test host's side of the effect interface. The constructor wires static callbacks
 * into the in-data and utility records. Send marks this host as current for the calling thread and
 * calls the module's entry point. Callbacks find their Host through the effect reference or, for
 * the handle suite, through that thread-local pointer. Handle allocation is where injected faults
 * fire and where refused and live handles are tracked; parameter callbacks go to the ParamStore
 * and log each checkout.
 */
#include "host.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "guard.h"
#endif

namespace {

// Host callbacks without an effect reference (the handle suite) find their host here;
// commands on one host never overlap.
thread_local Host* tCurrentHost = nullptr;

// A handle points at block, so dereferencing it yields the allocation; DisposeHandle casts the
// handle back to the box, which works because block is its first and only member.
struct HandleBox {
    void* block;
};

// Volatile, so the write in TouchUnownedMemory is really performed and not optimised away; this is
// the AccessViolation fault.
int* volatile gUnownedMemory = nullptr;

void TouchUnownedMemory() { *gUnownedMemory = 1; }

[[noreturn]] void ThrowFromCallback() {
#ifdef _WIN32
    // How the compositing host's compiler raises a C++ exception: the system exception
    // 0xE06D7363 with its magic number. It crosses any module boundary.
    const ULONG_PTR info[4] = {0x19930520, 0, 0, 0};
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, sizeof(void*) == 8 ? 4 : 3, info);
    // Only marks the end for the [[noreturn]] declaration, should RaiseException ever return.
    std::abort();
#else
    throw std::runtime_error("host callback failed");
#endif
}

#ifdef _WIN32
LONG WINAPI HandleQuietly(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }
#endif

void FaultAndRecover() {
#ifdef _WIN32
    // A probe under the host's own frame-based guard, as hosts validate memory.
    RunGuardedWithFilter([] { TouchUnownedMemory(); }, &HandleQuietly);
#else
    try {
        throw std::runtime_error("probe failed");
    } catch (const std::exception&) {
    }
#endif
}

}  // namespace

Host::Host(PluginModule& module) : module_(module) {
    utils_.host_new_handle = &Host::NewHandle;
    utils_.host_dispose_handle = &Host::DisposeHandle;
    utils_.host_lock_handle = &Host::LockHandle;
    utils_.host_unlock_handle = &Host::UnlockHandle;
    utils_.ansi.strcpy = &Host::CopyString;
    inData_.inter.add_param = &Host::AddParam;
    inData_.inter.checkout_param = &Host::CheckoutParam;
    inData_.inter.checkin_param = &Host::CheckinParam;
    inData_.utils = &utils_;
    params_.Reset();
    inData_.effect_ref = this;
    inData_.version = 0x000D0001;
    inData_.time_scale = 24;
    inData_.time_step = 1;
    inData_.downsample_x = {1, 1};
    inData_.downsample_y = {1, 1};
    inData_.pixel_aspect_ratio = {1, 1};
}

Host::~Host() = default;

PF_Err Host::Send(A_long selector, void* extra) {
    // Each parameter setup starts from an empty store, so Params() holds only what the latest
    // setup declared.
    if (selector == PF_Cmd_PARAMS_SETUP) params_.Reset();
    // Restoring the previous current host lets a command sent from inside another command on the
    // same thread hand the outer host back afterwards.
    Host* previous = tCurrentHost;
    tCurrentHost = this;
    const PF_Err result = module_.Entry()(selector, &inData_, &outData_, nullptr, nullptr, extra);
    tCurrentHost = previous;
    return result;
}

PF_Err Host::About(std::string& text) {
    outData_.return_msg[0] = '\0';
    const PF_Err result = Send(PF_Cmd_ABOUT);
    text.assign(outData_.return_msg, strnlen(outData_.return_msg, sizeof outData_.return_msg));
    return result;
}

void Host::SufferPendingFault() {
    const HostFault fault = pendingFault_;
    // Cleared before it fires, so one injection strikes only one allocation, even when the fault
    // unwinds out of here.
    pendingFault_ = HostFault::None;
    switch (fault) {
        case HostFault::None: break;
        case HostFault::AccessViolation: TouchUnownedMemory(); break;
        // No break needed: ThrowFromCallback never returns.
        case HostFault::Exception: ThrowFromCallback();
        case HostFault::Handled: FaultAndRecover(); break;
    }
}

PF_Handle PF_CALLBACK Host::NewHandle(std::uint64_t size) {
    Host* host = tCurrentHost;
    if (host) {
        host->SufferPendingFault();
        if (host->refuseHandles_) return nullptr;
    }
    // A zero-byte request still allocates one zeroed byte, so every successful call has a non-null
    // block.
    auto* box = new HandleBox{std::calloc(1, size ? static_cast<std::size_t>(size) : 1)};
    if (!box->block) {
        delete box;
        return nullptr;
    }
    // Counted only while a host is current; LiveHandles reports this tally.
    if (host) ++host->liveHandles_;
    return &box->block;
}

void PF_CALLBACK Host::DisposeHandle(PF_Handle handle) {
    if (!handle) return;
    auto* box = reinterpret_cast<HandleBox*>(handle);
    std::free(box->block);
    delete box;
    if (tCurrentHost) --tCurrentHost->liveHandles_;
}

void* PF_CALLBACK Host::LockHandle(PF_Handle handle) { return handle ? *handle : nullptr; }
void PF_CALLBACK Host::UnlockHandle(PF_Handle) {}

A_char* PF_CALLBACK Host::CopyString(A_char* dest, const A_char* src) {
    return std::strcpy(dest, src);
}

PF_Err PF_CALLBACK Host::AddParam(PF_ProgPtr effect_ref, A_long index, PF_ParamDef* def) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !def) return PF_Err_BAD_CALLBACK_PARAM;
    return host->params_.Add(index, *def);
}

PF_Err PF_CALLBACK Host::CheckoutParam(PF_ProgPtr effect_ref, A_long index, A_long what_time,
                                       A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
    auto* host = static_cast<Host*>(effect_ref);
    if (!host || !param) return PF_Err_BAD_CALLBACK_PARAM;
    // Logged before any validation, so failed and withheld checkouts appear in CheckoutLog too.
    host->checkoutLog_.push_back({index, what_time, time_step, time_scale});
    const PF_ParamDef* def = host->params_.At(index);
    // Both error returns leave *param as the caller passed it.
    if (!def || index == host->withheldParam_) return PF_Err_INVALID_INDEX;
    *param = *def;
    return PF_Err_NONE;
}

PF_Err PF_CALLBACK Host::CheckinParam(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    return effect_ref && param ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

const char* HostFaultName(HostFault fault) {
    switch (fault) {
        case HostFault::None: return "none";
        case HostFault::AccessViolation: return "access-violation";
        case HostFault::Exception: return "exception";
        case HostFault::Handled: return "handled";
    }
    // Reached only for a value outside the enumerators.
    return "none";
}

bool ParseHostFault(const std::string& name, HostFault& fault) {
    // None is left out of the list, so the name "none" does not parse.
    for (HostFault f : {HostFault::AccessViolation, HostFault::Exception, HostFault::Handled}) {
        if (name == HostFaultName(f)) {
            fault = f;
            return true;
        }
    }
    return false;
}
