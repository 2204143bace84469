// Faults our host can suffer inside its own callbacks, to prove that the module survives
// what a real host may do to it.
#pragma once

#include <string>

namespace quivera {

enum class HostFault {
    None,
    AccessViolation,  // the callback touches memory it does not own
    Exception,        // the callback throws a C++ exception
    Handled,          // the callback faults and handles that itself, inside its own code
};

// Suffers `fault` here, on the calling thread, as a callback of the host would.
void SufferHostFault(HostFault fault);

// "access-violation", "exception", "handled" (and "none"), as --inject-host-fault takes them.
const char* HostFaultName(HostFault fault);
bool ParseHostFault(const std::string& name, HostFault& fault);

}  // namespace quivera
