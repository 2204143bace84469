#include "installer/toolkit/ov_thread.h"

#include <process.h>

#include "common/crashreport/crash_report.h"
#include "common/crashreport/guard.h"

namespace quivera {

OvThread::~OvThread() {
    if (thread_) CloseHandle(thread_);
}

void OvThread::Start() {
    // Created suspended so the handle is stored before the thread can end and delete us.
    const auto handle = reinterpret_cast<HANDLE>(
        _beginthreadex(nullptr, 0, &OvThread::Entry, this, CREATE_SUSPENDED, nullptr));
    if (!handle) {
        // No thread will ever delete the object.
        delete this;
        return;
    }
    thread_ = handle;
    ResumeThread(handle);
}

unsigned __stdcall OvThread::Entry(void* argument) {
    auto* self = static_cast<OvThread*>(argument);
    RunGuardedWithFilter([self] { self->Run(); }, &WriteCrashReport);
    delete self;
    return 0;
}

}  // namespace quivera
