// A test build of the plug-in module whose render bands can be made to fail, to show how
// the effect answers a fault inside a worker. The environment chooses the fault:
//
//   QUIVERA_TEST_BAND_FAULT=exception|access-violation
//   QUIVERA_TEST_BAND_FAULT_PASS=N   (the Nth pass of the process, from 1; default 3)
//
// Band 0 of that pass faults: it throws a C++ exception, or writes through a null pointer
// (an access violation, which only the Windows crash guard catches). Every other band,
// pass and frame runs as usual. Nothing of this is in the shipped module.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "effect/render/schedule/band_scheduler.h"

namespace quivera {

namespace {

int* volatile gNowhere = nullptr;
bool gAccessViolation = false;
int gFaultingPass = 3;
std::atomic<int> gPassesStarted{0};

__attribute__((noinline)) void Fault() {
    if (gAccessViolation) *gNowhere = 1;
    throw std::runtime_error("injected band fault");
}

void FaultOneBand(const ThreadWorkData& band) {
    // Band 0 is queued first in every pass, so counting it counts passes.
    if (band.index != 0) return;
    if (gPassesStarted.fetch_add(1) + 1 == gFaultingPass) Fault();
}

struct Installer {
    Installer() {
        const char* kind = std::getenv("QUIVERA_TEST_BAND_FAULT");
        if (kind == nullptr) return;
        gAccessViolation = std::strcmp(kind, "access-violation") == 0;
        if (const char* pass = std::getenv("QUIVERA_TEST_BAND_FAULT_PASS"))
            gFaultingPass = std::atoi(pass);
        SetBandHook(&FaultOneBand);
    }
};

const Installer gInstaller;

}  // namespace

}  // namespace quivera
