#include "installer/app/installer_ui.h"

#include "installer/app/wizard_text.h"
#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_combo_box.h"
#include "installer/toolkit/ov_layout.h"
#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_popup_dialog.h"
#include "installer/toolkit/ov_scroll_bar.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text_control.h"
#include "installer/toolkit/ov_text_panel.h"
#include "kLicenceRtf.h"
#include "kSidePicturePng.h"

namespace quivera {

namespace {

constexpr OvSize kClientSize{500, 360};
constexpr OvSize kWizardButtonSize{85, 30};
constexpr int kIconResource = 101;
constexpr OvColor kPageBackground = OvArgb(0xFF2D2D2D);
constexpr OvColor kSummaryBackground = OvArgb(0xFF1E1E1E);

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

InstallerUI::InstallerUI()
    : OvWindow(nullptr, {0, 0}, kClientSize, kInstallerTitle, kOvWindowMinimizeBox) {
    const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource));
    if (icon) {
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
    CenterOnParent();
    const OvSize size = GetSize();
    const int w = size.width;
    const int h = size.height;

    cancelButton = new OvSystemButton(this, {w - 95, h - 40}, kWizardButtonSize, "Cancel");
    nextButton = new OvSystemButton(this, {w - 210, h - 40}, kWizardButtonSize, "Next >");
    backButton = new OvSystemButton(this, {w - 300, h - 40}, kWizardButtonSize, "< Back");
    EnableWindow(backButton->window, FALSE);
    const std::pair<OvSystemButton*, WizardCommand> commands[] = {
        {cancelButton, kCancelCommand}, {nextButton, kNextCommand}, {backButton, kBackCommand}};
    for (const auto& [button, command] : commands) {
        button->eventTarget = this;
        button->eventHandler = OvHandler(&InstallerUI::OnWizardCommand);
        button->commandId = command;
    }

    sideImage = std::make_unique<OvImage>();
    sideImage->LoadFromMemory(kSidePicturePng, kSidePicturePngSize);

    // A 32-bit process reads the 32-bit registry view by default; 64-bit hosts register
    // in the 64-bit view, which wins where a version appears in both.
    DetectInstallations(false);
    if (RunsUnderWow64()) DetectInstallations(true);

    versionsPanel = new OvPanel(this, {160, 100}, {w - 160, h - 150});
    versionsPanel->SetBackgroundColor(kPageBackground);
    for (int i = 0; i < kInstallTargetCount; ++i) targetChecked[i] = !targetPath[i].empty();
    int rows = 0;
    for (int i = 0; i < kCustomTarget; ++i) {
        if (targetPath[i].empty()) continue;
        new OvCheckBox(versionsPanel, {20, 15 + 25 * rows}, &targetChecked[i],
                       kInstallTargets[i].label);
        ++rows;
    }
    auto* custom =
        new OvCheckBox(versionsPanel, {20, 15 + 25 * rows}, &targetChecked[kCustomTarget],
                       kInstallTargets[kCustomTarget].label);
    custom->changeTarget = this;
    custom->changeHandler = OvHandler(&InstallerUI::OnCustomToggled);
    custom->changeId = 1;
    // Right of the check box's 200-pixel-wide window, so the two never overlap.
    customBuildBox =
        new OvComboBox(versionsPanel, {225, 13 + 25 * rows}, "32-bit|64-bit", &customBuild);
    customBuildBox->Show(false);
    browseButton = new OvSystemButton(versionsPanel, {25, 35 + 25 * rows}, {60, 20}, "Browse");
    browseButton->eventTarget = this;
    browseButton->eventHandler = OvHandler(&InstallerUI::OnWizardCommand);
    browseButton->commandId = kBrowseCommand;
    browseButton->Show(false);
    customPathText = new OvTextPanel(versionsPanel, {90, 35 + 25 * rows}, {230, 60});
    customPathText->SetBackgroundColor(kPageBackground);
    customPathText->Show(false);
    versionsPanel->Show(false);

    licencePanel = new OvPanel(this, {180, 60}, {w - 200, h - 120});
    auto* textArea = new OvPanel(licencePanel, {0, 0}, {50, 50});
    textArea->SetBackgroundColor(OvArgb(0xFFFFFFFF));
    auto* licenceView = new OvTextControl(textArea, {0, 0}, {w - 217, 50},
                                          reinterpret_cast<const char*>(kLicenceRtf));
    licenceScrollBar = new OvScrollBar(licencePanel, licenceView, {0, 0}, false);
    auto* licenceRow = new OvLayout(false);
    licenceRow->AddObject(textArea, true);
    licenceRow->AddObject(licenceScrollBar);
    licencePanel->SetLayout(licenceRow);
    licencePanel->Show(false);

    summaryPanel = new OvPanel(this, {180, 110}, {w - 200, h - 170});
    auto* filler = new OvPanel(summaryPanel, {0, 0}, {50, 50});
    filler->SetBackgroundColor(kSummaryBackground);
    summaryText = new OvTextPanel(summaryPanel, {0, 0}, {w - 217, 50});
    summaryText->SetBackgroundColor(kSummaryBackground);
    summaryScrollBar = new OvScrollBar(summaryPanel, summaryText, {0, 0}, true);
    auto* summaryRow = new OvLayout(false);
    summaryRow->AddObject(filler, true);
    summaryRow->AddObject(summaryScrollBar);
    summaryPanel->SetLayout(summaryRow);
    summaryPanel->Show(false);

    AddEventFilter(this);
}

InstallerUI::~InstallerUI() {
    ReleaseWindowFromWorker();
    // The worker reads this window's targets; let it finish the file it is writing.
    if (workerEnded_.valid()) workerEnded_.wait();
    progressTimer.Stop();
}

bool InstallerUI::OnClose() {
    if (done.load(std::memory_order_acquire)) {
        ReleaseWindowFromWorker();
        return true;
    }
    bool confirmed = false;
    {
        OvPopupDialog popup(this, "Exit Installer",
                            "Are you sure you want to cancel Quivera for AE installation?\n\n",
                            true, true);
        confirmed = popup.RunModal() == 0;
    }
    if (confirmed) ReleaseWindowFromWorker();
    return confirmed;
}

void InstallerUI::OnTimer(std::int32_t) {
    if (!done.load(std::memory_order_acquire)) return;
    // A popup over the window (the cancel confirmation) runs its own message loop;
    // finishing under it could close the window it belongs to. Wait for its answer.
    if (!IsWindowEnabled(window)) return;
    progressTimer.Stop();
    FinishInstallation();
}

void InstallerUI::FinishInstallation() {
    if (!failed.load(std::memory_order_relaxed)) {
        cancelButton->SetLabel("Finish");
        page = kFinishedPage;
        Redraw();
        return;
    }
    {
        OvPopupDialog popup(this, "Unexpected error", InstallErrorText(errorCode), false, false);
        popup.RunModal();
    }
    Close();
}

void InstallerUI::ReleaseWindowFromWorker() {
    const std::lock_guard<std::mutex> lock(workerMutex_);
    closing_ = true;
}

}  // namespace quivera
