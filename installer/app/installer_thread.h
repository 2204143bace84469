// The installation worker: writes the plug-in into every selected target while the
// window keeps painting. The toolkit deletes the object when its thread ends.
#pragma once

#include <future>

#include "installer/toolkit/ov_thread.h"

namespace quivera {

class InstallerUI;

class InstallerThread : public OvThread {
public:
    // ended is fulfilled when the object is deleted, whether Run returned or crashed.
    InstallerThread(InstallerUI* window, std::promise<void> ended);
    ~InstallerThread() override;

protected:
    void Run() override;

private:
    InstallerUI* window_;  // not owned
    std::promise<void> ended_;
};

}  // namespace quivera
