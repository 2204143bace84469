// The wizard's pages: transitions on the buttons' clicks, validation, the custom folder,
// the mouse wheel and the window's own painting.
#include "installer/app/folder_chooser.h"
#include "installer/app/install_plan.h"
#include "installer/app/installer_thread.h"
#include "installer/app/installer_ui.h"
#include "installer/app/wizard_text.h"
#include "installer/toolkit/ov_combo_box.h"
#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_popup_dialog.h"
#include "installer/toolkit/ov_scroll_bar.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text_panel.h"

namespace quivera {

namespace {

constexpr char kPageFont[] = "Verdana";
constexpr float kPageFontSize = 11.0f;
constexpr float kTitleFontSize = 15.0f;
constexpr OvColor kTextColor = OvArgb(0xFFC8C8C8);
constexpr OvColor kNone = OvColor{};

void Enable(OvObject* control, bool enabled) {
    EnableWindow(control->window, enabled);
}

}  // namespace

// The clicked button's commandId arrives in lastCommandId. Every branch that keeps the window open
// ends in Redraw, so the painted text follows the new page.
void InstallerUI::OnWizardCommand(std::int32_t code) {
    if (code != kOvLeftUp) return;
    switch (lastCommandId) {
        case kCancelCommand:
            // OnClose asks for confirmation unless the worker is done. Declined, the page stays as
            // it was.
            if (OnClose()) {
                modalResult = 1;
                Close();
                return;  // the window is gone
            }
            break;
        case kNextCommand:
            if (page == kWelcomePage) {
                ShowLicencePage();
            } else if (page == kLicencePage) {
                // Leaving the licence page restores the constructor's layout: 85-pixel buttons at
                // w - 210 and w - 300.
                page = kVersionsPage;
                versionsPanel->Show(true);
                licencePanel->Show(false);
                SetWizardButtons("< Back", "Next >", 85, 210, 300);
            } else if (page == kVersionsPage) {
                // The page stays as it is until the choice passes. The early return skips Redraw
                // because nothing changed.
                if (!IsChoiceValid(targetChecked, targetPath, versionTargets)) {
                    OvPopupDialog popup(this, "Unable to continue",
                                        "Please select at least one After Effects\ninstallation "
                                        "to continue.",
                                        false, false);
                    popup.RunModal();
                    return;
                }
                LeaveVersionsPage();
            } else if (page == kSummaryPage) {
                StartInstallation();
            }
            break;
        case kBackCommand:
            if (page == kLicencePage) {
                ShowWelcomePage();
            } else if (page == kVersionsPage) {
                // Back from the versions page returns to the welcome page, not the licence. The
                // buttons already have the welcome page's layout, so only Back is disabled.
                page = kWelcomePage;
                versionsPanel->Show(false);
                Enable(backButton, false);
            } else if (page == kSummaryPage) {
                // The summary's text is rebuilt by LeaveVersionsPage on the next Next, so changes
                // made after going back appear in it.
                page = kVersionsPage;
                versionsPanel->Show(true);
                summaryPanel->Show(false);
            }
            break;
        case kBrowseCommand:
            ChooseCustomFolder();
            break;
        default:
            break;
    }
    Redraw();
}

// For a width of 500, the 110-pixel buttons span 275 to 385 (accept) and 150 to 260 (decline),
// leaving room for the longer labels.
void InstallerUI::ShowLicencePage() {
    page = kLicencePage;
    licencePanel->Show(true);
    Enable(backButton, true);
    SetWizardButtons("I DO NOT ACCEPT", "I ACCEPT", 110, 225, 350);
}

void InstallerUI::ShowWelcomePage() {
    page = kWelcomePage;
    licencePanel->Show(false);
    Enable(backButton, false);
    SetWizardButtons("< Back", "Next >", 85, 210, 300);
}

// nextX and backX are distances from the right edge. The row's top is 40 above the bottom, inside
// the 50-pixel bar Paint draws there.
void InstallerUI::SetWizardButtons(const char* back, const char* next, std::int32_t width,
                                   std::int32_t nextX, std::int32_t backX) {
    const OvSize size = GetSize();
    backButton->SetLabel(back);
    nextButton->SetLabel(next);
    nextButton->SetPosition({size.width - nextX, size.height - 40});
    backButton->SetPosition({size.width - backX, size.height - 40});
    nextButton->SetSize({width, 30});
    backButton->SetSize({width, 30});
}

void InstallerUI::LeaveVersionsPage() {
    versionsPanel->Show(false);
    // The plan is made from the choices as they are each time the page is entered.
    summaryText->SetText(
        SummaryText(PlanInstallation(targetChecked, targetPath, versionTargets, customBuild)));
    summaryPanel->Show(true);
    page = kSummaryPage;
}

void InstallerUI::StartInstallation() {
    // Back and Next stay disabled from here on; the timer's OnTimer polls done every 50 ms. The
    // future is stored before the thread starts, so the destructor always has it to wait on.
    page = kInstallingPage;
    summaryPanel->Show(false);
    Enable(backButton, false);
    Enable(nextButton, false);
    progressTimer.Start(50);
    std::promise<void> ended;
    workerEnded_ = ended.get_future();
    (new InstallerThread(this, std::move(ended)))->Start();
}

void InstallerUI::ChooseCustomFolder() {
    const std::string folder = ChooseFolder(window, "");
    if (folder.empty()) return;  // cancelled: the previous folder stays
    targetPath[kCustomTarget] = folder;
    customPathText->SetText(folder);
    // The list must grow first so that ScrollCustomIntoView measures the new bottom.
    FitVersionsList();  // the folder's text may take more lines
    ScrollCustomIntoView();
}

void InstallerUI::OnCustomToggled(std::int32_t, OvControl*, std::int32_t phase) {
    // Only after the change does targetChecked hold the new state. Fitting before scrolling
    // shortens or lengthens the list to match.
    if (phase != kOvAfterChange) return;
    const bool custom = targetChecked[kCustomTarget];
    browseButton->Show(custom);
    customPathText->Show(custom);
    customBuildBox->Show(custom);
    FitVersionsList();
    if (custom) ScrollCustomIntoView();
}

void InstallerUI::ScrollCustomIntoView() {
    if (!versionsScrollBar) return;
    // "Custom"'s controls end the list: what of it lies below the view is scrolled up.
    const int listBottom = versionsList->GetPosition().y + versionsList->GetSize().height;
    // For example, a list at y 0 that is 260 tall in a 190-pixel view hides 70 pixels and is
    // scrolled up by 70. Once at y -70, nothing is hidden.
    const int hidden = listBottom - versionsView->GetSize().height;
    if (hidden > 0) versionsScrollBar->ScrollBy(-hidden);
}

void InstallerUI::FilterEvent(OvEvent* event) {
    // While a popup is open over the window the wheel does nothing here.
    if (!IsWindowEnabled(window) || event->code != kOvWheel) return;
    // The wheel goes to the scroll bar of the page on show. The versions page has a bar only when
    // its list scrolls.
    if (page == kLicencePage) {
        licenceScrollBar->WheelScroll(event->value);
    } else if (page == kSummaryPage) {
        summaryScrollBar->WheelScroll(event->value);
    } else if (page == kVersionsPage && versionsScrollBar) {
        versionsScrollBar->WheelScroll(event->value);
    }
}

void InstallerUI::Paint() {
    OvPainter painter(this);
    const OvSize size = GetSize();
    const int w = size.width;
    const int h = size.height;

    // The same colour as the panels' background, so shown panels blend into the page.
    painter.SetFill(OvArgb(0xFF2D2D2D));
    painter.DrawRect(0, 0, w, h);
    // Page text starts at x 170, to the right of the side picture.
    painter.DrawImage(*sideImage, {0, 0}, {0, 0});

    painter.SetTextColor(kTextColor);
    painter.SetFont(kTitleFontSize, kPageFont, kOvFontBold);
    painter.DrawText(kPaintedTitle, 170, 20, 0, 0, 0);

    switch (page) {
        case kWelcomePage:
            painter.SetFont(kPageFontSize, kPageFont, kOvFontRegular);
            painter.DrawText(WelcomeText(), 170, 70, w - 170, h, 0);
            break;
        case kVersionsPage:
            painter.SetFont(kPageFontSize, kPageFont, kOvFontBold);
            painter.DrawText(kVersionsPageText, 170, 70, w - 170, h, 0);
            break;
        case kSummaryPage: {
            painter.SetFont(kPageFontSize, kPageFont, kOvFontRegular);
            painter.DrawText(kSummaryPageText, 170, 70, w - 180, h, 0);
            // A frame around the summary; DrawRect outlines one pixel inside its size.
            const OvPoint at = summaryPanel->GetPosition();
            const OvSize panel = summaryPanel->GetSize();
            painter.SetFill(kNone);
            painter.SetPen(1.0f, OvArgb(0xFF646464));
            painter.DrawRect(at.x - 1, at.y - 1, panel.width, panel.height + 2);
            painter.SetPen(1.0f, kNone);
            break;
        }
        case kInstallingPage:
            painter.SetFont(kPageFontSize, kPageFont, kOvFontBold);
            painter.DrawText(kInstallingPageText, 170, 70, w - 170, h, 0);
            painter.SetFont(kPageFontSize, kPageFont, kOvFontRegular);
            // A relaxed load is enough, as the step is only displayed.
            painter.DrawText(
                ProgressLine(currentStep.load(std::memory_order_relaxed), versionTargets), 170, 120,
                w - 170, h, 0);
            break;
        case kFinishedPage:
            painter.SetFont(kPageFontSize, kPageFont, kOvFontRegular);
            painter.DrawText(kFinishedPageText, 170, 70, w - 170, h, 0);
            break;
        default:
            break;  // the licence page: its panel shows the agreement
    }

    // The button bar: buttons sit from h - 40 to h - 10 within these 50 pixels, under a one-pixel
    // line.
    painter.SetFill(OvArgb(0xFF464646));
    painter.DrawRect(0, h - 50, w, 50);
    painter.SetPen(1.0f, OvArgb(0xFF646464));
    painter.DrawLine(0, h - 50, w, h - 50);
}

}  // namespace quivera
