#include "installer/app/installer_ui.h"

#include <algorithm>

#include "effect_identity.h"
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

// The versions page's rows: on the page itself, or in the framed box of a long list
// (where the summary page has its box: 180, 110 in the window, 300 x 190).
constexpr int kPageRowX = 20;
constexpr int kPageFirstRowY = 15;
constexpr int kListBoxX = 20;  // in versionsPanel, which sits at 160, 100
constexpr int kListBoxY = 10;
constexpr OvSize kListBoxSize{300, 190};
constexpr int kListRowX = 10;
constexpr int kListFirstRowY = 10;
constexpr OvColor kListFrame = OvArgb(0xFF646464);
constexpr int kRowSpacing = 25;
constexpr int kCheckBoxHeight = 14;
constexpr int kBrowseRowBottom = kPageFirstRowY + 20 + 20;  // below "Custom", from its row
constexpr int kScrollBarWidth = 17;
constexpr int kBuildBoxWidth = 110;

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

    versionTargets = CurrentVersionTargets(foundVersions_);

    versionsPanel = new OvPanel(this, {160, 100}, {w - 160, h - 150});
    versionsPanel->SetBackgroundColor(kPageBackground);
    BuildVersionsList();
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

// One check box per version found, 25 pixels apart: the fixed versions, then the found
// releases oldest first, then "Custom" with its build box, Browse and folder below it.
// While the Browse row fits the page (six versions) the boxes stand on the page as they
// always did. A longer list scrolls inside a framed box where the summary page has its
// own, with the bar at the box's right edge and the Custom row narrowed to fit beside it.
void InstallerUI::BuildVersionsList() {
    const OvSize page = versionsPanel->GetSize();
    for (int i = 0; i < kInstallTargetCount; ++i) targetChecked[i] = !targetPath[i].empty();
    int rows = 0;
    for (int i = 0; i < kCustomTarget; ++i) rows += !targetPath[i].empty();
    rows += static_cast<int>(versionTargets.size());
    const bool scrolls = kBrowseRowBottom + kRowSpacing * rows > page.height;

    OvObject* listParent = versionsPanel;
    OvSize view = page;
    listLeft_ = kPageRowX;
    listTop_ = kPageFirstRowY;
    if (scrolls) {
        // A 1-pixel frame: the view inside a panel of the frame's colour.
        auto* frame = new OvPanel(versionsPanel, {kListBoxX - 1, kListBoxY - 1},
                                  {kListBoxSize.width + 2, kListBoxSize.height + 2});
        frame->SetBackgroundColor(kListFrame);
        versionsView = new OvPanel(frame, {1, 1}, kListBoxSize);
        versionsView->SetBackgroundColor(kPageBackground);
        listParent = versionsView;
        view = kListBoxSize;
        listLeft_ = kListRowX;
        listTop_ = kListFirstRowY;
    }
    const int listWidth = view.width - (scrolls ? kScrollBarWidth : 0);
    versionsList = new OvPanel(listParent, {0, 0}, {listWidth, view.height});
    versionsList->SetBackgroundColor(kPageBackground);

    const int x = listLeft_;
    const auto rowY = [this](int r) { return listTop_ + kRowSpacing * r; };
    int row = 0;
    for (int i = 0; i < kCustomTarget; ++i) {
        if (targetPath[i].empty()) continue;
        new OvCheckBox(versionsList, {x, rowY(row++)}, &targetChecked[i], kInstallTargets[i].label);
    }
    for (VersionTarget& version : versionTargets) {
        new OvCheckBox(versionsList, {x, rowY(row++)}, &version.checked, version.label.c_str());
    }
    customRow_ = row;
    const int customY = rowY(row);
    auto* custom = new OvCheckBox(versionsList, {x, customY}, &targetChecked[kCustomTarget],
                                  kInstallTargets[kCustomTarget].label);
    custom->changeTarget = this;
    custom->changeHandler = OvHandler(&InstallerUI::OnCustomToggled);
    custom->changeId = 1;
    // Right of the check box's window, so the two never overlap: at 225 beside a full
    // 200-pixel box on the page, beside a narrower box in the list.
    const int buildX = listWidth - kBuildBoxWidth - 5;
    if (buildX - x - 5 < custom->GetSize().width)
        custom->SetSize({buildX - x - 5, kCheckBoxHeight});
    customBuildBox =
        new OvComboBox(versionsList, {buildX, customY - 2}, "32-bit|64-bit", &customBuild);
    customBuildBox->Show(false);
    browseButton = new OvSystemButton(versionsList, {x + 5, customY + 20}, {60, 20}, "Browse");
    browseButton->eventTarget = this;
    browseButton->eventHandler = OvHandler(&InstallerUI::OnWizardCommand);
    browseButton->commandId = kBrowseCommand;
    browseButton->Show(false);
    const int pathX = x + 70;
    customPathText = new OvTextPanel(versionsList, {pathX, customY + 20},
                                     {std::min(230, listWidth - pathX - 5), 60});
    customPathText->SetBackgroundColor(kPageBackground);
    customPathText->Show(false);

    if (scrolls) {
        versionsScrollBar = new OvScrollBar(versionsView, versionsList, {listWidth, 0}, false);
        FitVersionsList();
    }
}

void InstallerUI::FitVersionsList() {
    if (!versionsScrollBar) return;
    const int customY = listTop_ + kRowSpacing * customRow_;
    int bottom = customY + kCheckBoxHeight;
    if (targetChecked[kCustomTarget]) {
        // The folder's text fits its height once there is one; until then only Browse.
        const int text = customPathText->Text().empty() ? 0 : customPathText->GetSize().height;
        bottom = customY + 20 + std::max(browseButton->GetSize().height, text);
    }
    const int height = std::max(versionsView->GetSize().height, bottom + listTop_);
    versionsList->SetSize({versionsList->GetSize().width, height});
    // The bar pulls a list that became shorter back into range when it paints.
    versionsScrollBar->Redraw();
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
                            "Are you sure you want to cancel " QUIVERA_IDENTITY_NAME
                            " for AE installation?\n\n",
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
