#include "cli/host_faults.h"

#include <cstdlib>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "common/crashreport/guard.h"
#endif

namespace quivera {

namespace {

int* volatile gUnownedMemory = nullptr;

void TouchUnownedMemory() {
    *gUnownedMemory = 1;
}

[[noreturn]] void ThrowFromCallback() {
#ifdef _WIN32
    // How the compositing host's compiler raises a C++ exception: the system exception
    // 0xE06D7363 with its magic number. It crosses any module boundary.
    const ULONG_PTR info[4] = {0x19930520, 0, 0, 0};
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, sizeof(void*) == 8 ? 4 : 3, info);
    std::abort();
#else
    throw std::runtime_error("host callback failed");
#endif
}

#ifdef _WIN32
LONG WINAPI HandleQuietly(EXCEPTION_POINTERS*) {
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

void FaultAndRecover() {
#ifdef _WIN32
    // A probe under the host's own frame-based guard, as hosts validate memory.
    RunGuardedWithFilter([] { TouchUnownedMemory(); }, &HandleQuietly);
#else
    // The native stand-in: an exception thrown and caught inside the callback is the
    // fault this callback handles itself; nothing of it may reach the module.
    try {
        throw std::runtime_error("probe failed");
    } catch (const std::exception&) {
    }
#endif
}

}  // namespace

void SufferHostFault(HostFault fault) {
    switch (fault) {
        case HostFault::None:
            break;
        case HostFault::AccessViolation:
            TouchUnownedMemory();
            break;
        case HostFault::Exception:
            ThrowFromCallback();
        case HostFault::Handled:
            FaultAndRecover();
            break;
    }
}

const char* HostFaultName(HostFault fault) {
    switch (fault) {
        case HostFault::None:
            return "none";
        case HostFault::AccessViolation:
            return "access-violation";
        case HostFault::Exception:
            return "exception";
        case HostFault::Handled:
            return "handled";
    }
    return "none";
}

bool ParseHostFault(const std::string& name, HostFault& fault) {
    for (HostFault f : {HostFault::AccessViolation, HostFault::Exception, HostFault::Handled}) {
        if (name == HostFaultName(f)) {
            fault = f;
            return true;
        }
    }
    return false;
}

}  // namespace quivera
