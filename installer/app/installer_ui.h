// The installer's main window: a wizard of six pages drawn by the window itself, with
// its panels shown and hidden page by page, and the installation worker's results.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "installer/app/host_versions.h"
#include "installer/app/install_targets.h"
#include "installer/app/resource_file.h"
#include "installer/toolkit/ov_image.h"
#include "installer/toolkit/ov_timer.h"
#include "installer/toolkit/ov_window.h"

namespace quivera {

class OvComboBox;
class OvControl;
class OvPanel;
class OvScrollBar;
class OvSystemButton;
class OvTextPanel;

enum WizardPage : std::int32_t {
    kWelcomePage = 0,
    kLicencePage = 1,
    kVersionsPage = 2,
    kSummaryPage = 3,
    kInstallingPage = 4,
    kFinishedPage = 5,
};

// Command identifiers of the wizard's buttons.
enum WizardCommand : std::int32_t {
    kCancelCommand = 1,
    kNextCommand = 10,
    kBackCommand = 11,
    kBrowseCommand = 20,
};

class InstallerUI : public OvWindow {
public:
    // Builds the window and its controls and finds the installed host versions; the
    // window stays hidden until RunModal.
    InstallerUI();
    // Waits for the worker to finish the file it is writing before anything goes away.
    ~InstallerUI() override;

    void Paint() override;
    void OnTimer(std::int32_t event) override;
    void FilterEvent(OvEvent* event) override;
    // The cancel confirmation; true when the window may close now.
    bool OnClose() override;

    // Click handler of the Cancel, Next, Back and Browse buttons (the command is in
    // lastCommandId); acts on completed clicks only.
    void OnWizardCommand(std::int32_t code);
    // Change handler of the "Custom" check box.
    void OnCustomToggled(std::int32_t id, OvControl* sender, std::int32_t phase);

    // Fills targetPath from one registry view (use64: the 64-bit view).
    void DetectInstallations(bool use64);
    // The worker's body: writes the plug-in into every selected target, in target order.
    void RunInstallation();

    std::int32_t page = kWelcomePage;
    std::unique_ptr<OvImage> sideImage;
    // Controls belong to the object tree (the window or its panels), not to these fields.
    OvSystemButton* cancelButton = nullptr;
    OvSystemButton* nextButton = nullptr;
    OvSystemButton* backButton = nullptr;
    OvPanel* versionsPanel = nullptr;
    OvPanel* summaryPanel = nullptr;
    OvPanel* licencePanel = nullptr;
    OvSystemButton* browseButton = nullptr;
    OvTextPanel* summaryText = nullptr;
    OvTextPanel* customPathText = nullptr;
    OvScrollBar* summaryScrollBar = nullptr;
    OvScrollBar* licenceScrollBar = nullptr;
    std::int32_t customBuild = 1;  // build for the custom folder: 0 = 32-bit, 1 = 64-bit
    std::array<bool, kInstallTargetCount> targetChecked{};
    std::array<std::string, kInstallTargetCount> targetPath;  // UTF-8; empty = not available
    std::atomic<std::int32_t> currentStep{-1};
    std::int32_t errorCode = 0;  // published by done
    std::atomic<bool> done{false};
    std::atomic<bool> failed{false};
    OvTimer progressTimer{this, 0};
    // Chooses customBuild; shown and hidden with the Browse button.
    OvComboBox* customBuildBox = nullptr;
    // The releases of 14.0 and later found in the registry, oldest first; each has a check
    // box bound to its `checked`. Filled once by the constructor.
    std::vector<VersionTarget> versionTargets;
    // The versions page's boxes, "Custom" and its controls, inside versionsPanel. Too many
    // for the page, they scroll in versionsView, a framed box with versionsScrollBar at its
    // right edge (both null while the list fits the page).
    OvPanel* versionsList = nullptr;
    OvPanel* versionsView = nullptr;
    OvScrollBar* versionsScrollBar = nullptr;
    // The call that writes a payload's bytes; tests slow it down to act in mid-file.
    FileWriter payloadWriter = &WriteFile;

private:
    void ShowLicencePage();
    void ShowWelcomePage();
    void LeaveVersionsPage();
    void StartInstallation();
    void ChooseCustomFolder();
    void FinishInstallation();
    void SetWizardButtons(const char* back, const char* next, std::int32_t width,
                          std::int32_t nextX, std::int32_t backX);
    void BuildVersionsList();
    // Makes a scrolling list as tall as what it shows ("Custom" open or closed).
    void FitVersionsList();
    // Scrolls a long list so that Browse and the chosen folder are in view.
    void ScrollCustomIntoView();
    // Stops the worker before its next target and keeps it from touching the window.
    void ReleaseWindowFromWorker();
    // Worker side: shows the target being written; false once the window is closing.
    bool BeginTarget(int index);

    FoundVersions foundVersions_;  // both registry views, before sorting
    std::int32_t customRow_ = 0;   // row of "Custom" in versionsList
    std::int32_t listLeft_ = 0;    // where versionsList's rows start
    std::int32_t listTop_ = 0;

    std::mutex workerMutex_;
    bool closing_ = false;           // guarded by workerMutex_
    std::future<void> workerEnded_;  // ready when the worker's thread object is gone
};

}  // namespace quivera
