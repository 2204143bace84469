// A worker thread whose body runs under the crash guard.
//
//   class Worker : public OvThread { void Run() override { ... } };
//   (new Worker)->Start();   // the object deletes itself when Run ends
//
// An exception or hardware fault escaping Run writes the crash report (dump and message)
// and ends the thread; the object is deleted either way, so the starter must not touch
// it after Start. Run may ask toolkit windows to repaint (Redraw) and nothing else;
// state shared with the user-interface thread must be atomic or locked.
#pragma once

#include <windows.h>

namespace quivera {

class OvThread {
public:
    OvThread() = default;
    virtual ~OvThread();
    OvThread(const OvThread&) = delete;
    OvThread& operator=(const OvThread&) = delete;

    void Start();

protected:
    virtual void Run() = 0;

private:
    static unsigned __stdcall Entry(void* argument);

    HANDLE thread_ = nullptr;
};

}  // namespace quivera
