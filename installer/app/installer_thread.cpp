#include "installer/app/installer_thread.h"

#include <string>

#include "effect_identity.h"
#include "installer/app/install_targets.h"
#include "installer/app/installer_ui.h"
#include "installer/app/resource_file.h"
#include "installer/toolkit/ov_text.h"

namespace quivera {

InstallerThread::InstallerThread(InstallerUI* window, std::promise<void> ended)
    : window_(window), ended_(std::move(ended)) {}

InstallerThread::~InstallerThread() {
    ended_.set_value();
}

void InstallerThread::Run() {
    window_->RunInstallation();
}

void InstallerUI::RunInstallation() {
    const HMODULE module = GetModuleHandleW(nullptr);
    for (int i = 0; i < kInstallTargetCount; ++i) {
        if (!targetChecked[i] || targetPath[i].empty()) continue;
        if (!BeginTarget(i)) return;  // the window is closing: the rest stays undone

        // Paths are joined as text: registry paths may end in a backslash and custom
        // folders use forward slashes; Windows accepts both.
        const std::wstring folder =
            OvToUtf16(targetPath[i]) + L"\\" + OvToUtf16(identity::kCompany);
        // An existing folder is normal; a real failure shows when the file is written.
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring file = folder + L"\\" + OvToUtf16(identity::kWindowsModuleFile);

        const int payload = PayloadResource(i, customBuild);
        const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(payload), RT_RCDATA);
        const int cause =
            resource ? WriteResourceFile(file, resource, payloadWriter) : kResourceNotFound;
        if (cause != kWriteOk) {
            errorCode = 10 * (i + 1) + cause;
            failed.store(true, std::memory_order_relaxed);
            done.store(true, std::memory_order_release);
            return;
        }
    }
    done.store(true, std::memory_order_release);
}

bool InstallerUI::BeginTarget(int index) {
    const std::lock_guard<std::mutex> lock(workerMutex_);
    if (closing_) return false;
    currentStep.store(index, std::memory_order_relaxed);
    // Only invalidates: the paint itself happens on the user-interface thread.
    Redraw();
    return true;
}

}  // namespace quivera
