#include "installer/app/installer_thread.h"

#include <string>

#include "effect_identity.h"
#include "installer/app/install_plan.h"
#include "installer/app/installer_ui.h"
#include "installer/app/paths.h"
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
    for (const PlannedTarget& target :
         PlanInstallation(targetChecked, targetPath, versionTargets, customBuild)) {
        if (target.path.empty()) continue;
        if (!BeginTarget(target.step)) return;  // the window is closing: the rest stays undone

        // Paths are joined as text: registry paths may end in a backslash and custom
        // folders use forward slashes; Windows accepts both. A long host folder gets the
        // form that lifts MAX_PATH.
        const std::wstring folder =
            FileSystemPath(OvToUtf16(target.path) + L"\\" + OvToUtf16(identity::kCompany));
        // An existing folder is normal; a real failure shows when the file is written.
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring file = folder + L"\\" + OvToUtf16(identity::kWindowsModuleFile);

        const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(target.payload), RT_RCDATA);
        const int cause =
            resource ? WriteResourceFile(file, resource, payloadWriter) : kResourceNotFound;
        if (cause != kWriteOk) {
            errorCode = target.errorBase + cause;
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
