#include "cli/interruption.h"

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace quivera {

namespace {

volatile std::sig_atomic_t gSignal = 0;

#ifdef _WIN32
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    gSignal = SIGINT;
    return TRUE;  // we end ourselves, once clean
}
#else
extern "C" void OnSignal(int number) {
    gSignal = number;
}
#endif

}  // namespace

void CatchInterruptions() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous;
        if (sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or write waiting on ffmpeg returns, so the run notices.
        action.sa_flags = 0;
        sigaction(number, &action, nullptr);
    }
#endif
}

bool Interrupted() {
    return gSignal != 0;
}

void EndInterrupted(int code) {
#ifdef _WIN32
    std::exit(code);
#else
    const int number = gSignal ? static_cast<int>(gSignal) : SIGTERM;
    std::signal(number, SIG_DFL);
    raise(number);
    _exit(code);  // should the signal not end us
#endif
}

}  // namespace quivera
