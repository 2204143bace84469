// The installer's main window in this process: its controls and where they sit for what
// the registry holds, the wizard's transitions, validation, the summary, the wheel, the
// cancel confirmation and the installation with its completion. Popups are answered by
// a helper thread with real clicks; wizard buttons are clicked for real where the click
// path itself is under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_combo_box.h"
#include "installer/toolkit/ov_panel.h"
#include "installer/toolkit/ov_scroll_bar.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text.h"
#include "installer/toolkit/ov_text_panel.h"
#include "tests/installer/app/installer_window_fixture.h"
#include "tests/installer/app/popup_watcher.h"

namespace quivera {

namespace {

const char kUnableMessage[] = "Please select at least one After Effects\ninstallation to continue.";
const char kExitMessage[] = "Are you sure you want to cancel Quivera for AE installation?\n\n";

using InstallerUiTest = InstallerWindowTest;

TEST_F(InstallerUiTest, WindowAndButtonsAtStart) {
    Build();
    EXPECT_EQ(ui->GetSize(), (OvSize{500, 360}));
    wchar_t title[128] = {};
    GetWindowTextW(ui->window, title, 128);
    EXPECT_EQ(OvToUtf8(title), "Quivera for After Effects Installer");
    EXPECT_NE(SendMessageW(ui->window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(ui->page, kWelcomePage);
    EXPECT_EQ(ui->currentStep, -1);
    EXPECT_EQ(ui->customBuild, 1);
    EXPECT_FALSE(ui->done);
    EXPECT_FALSE(ui->failed);

    EXPECT_EQ(PlacementOf(ui->cancelButton), (Placement{{405, 320}, {85, 30}}));
    EXPECT_EQ(PlacementOf(ui->nextButton), (Placement{{290, 320}, {85, 30}}));
    EXPECT_EQ(PlacementOf(ui->backButton), (Placement{{200, 320}, {85, 30}}));
    EXPECT_EQ(ui->cancelButton->Label(), "Cancel");
    EXPECT_EQ(ui->nextButton->Label(), "Next >");
    EXPECT_EQ(ui->backButton->Label(), "< Back");
    EXPECT_TRUE(Enabled(ui->cancelButton));
    EXPECT_TRUE(Enabled(ui->nextButton));
    EXPECT_FALSE(Enabled(ui->backButton));

    EXPECT_EQ(PlacementOf(ui->versionsPanel), (Placement{{160, 100}, {340, 210}}));
    EXPECT_EQ(PlacementOf(ui->licencePanel), (Placement{{180, 60}, {300, 240}}));
    EXPECT_EQ(PlacementOf(ui->summaryPanel), (Placement{{180, 110}, {300, 190}}));
    for (OvObject* panel : {ui->versionsPanel, ui->licencePanel, ui->summaryPanel}) {
        EXPECT_FALSE(Showing(panel));
    }
    // The scroll bars stand at the right edge of their panels, as high as them.
    EXPECT_EQ(PlacementOf(ui->licenceScrollBar), (Placement{{283, 0}, {17, 240}}));
    EXPECT_EQ(PlacementOf(ui->summaryScrollBar), (Placement{{283, 0}, {17, 190}}));
}

class VersionsLayoutTest : public InstallerUiTest,
                           public ::testing::WithParamInterface<HostRegistryCase> {};

// Version boxes at y 15 + 25 r, "Custom" below them, Browse, the path text and the build
// box on the Custom row; all of them in the versions panel.
TEST_P(VersionsLayoutTest, BoxesFollowTheVersionsFound) {
    GetParam().prepare(hosts64, hosts32);
    Build();
    const std::vector<OvCheckBox*> boxes = CheckBoxes(ui->versionsPanel);
    const std::vector<std::string>& labels = GetParam().labels;
    ASSERT_EQ(boxes.size(), labels.size() + 1) << GetParam().what;
    for (std::size_t r = 0; r < labels.size(); ++r) {
        EXPECT_EQ(boxes[r]->Label(), labels[r]);
        EXPECT_EQ(PlacementOf(boxes[r]),
                  (Placement{{20, 15 + 25 * static_cast<int>(r)}, {200, 14}}));
    }
    const int n = static_cast<int>(labels.size());
    OvCheckBox* custom = boxes.back();
    EXPECT_EQ(custom->Label(), "Custom");
    EXPECT_EQ(PlacementOf(custom), (Placement{{20, 15 + 25 * n}, {200, 14}}));
    EXPECT_EQ(PlacementOf(ui->browseButton), (Placement{{25, 35 + 25 * n}, {60, 20}}));
    EXPECT_EQ(PlacementOf(ui->customPathText).position, (OvPoint{90, 35 + 25 * n}));
    EXPECT_EQ(PlacementOf(ui->customPathText).size.width, 230);
    EXPECT_EQ(PlacementOf(ui->customBuildBox), (Placement{{225, 13 + 25 * n}, {110, 17}}));
    for (OvObject* hidden :
         {static_cast<OvObject*>(ui->browseButton), static_cast<OvObject*>(ui->customPathText),
          static_cast<OvObject*>(ui->customBuildBox)}) {
        EXPECT_FALSE(hidden->IsVisible());
    }
    // Found versions start checked, the custom folder does not.
    for (int i = 0; i < kCustomTarget; ++i) {
        EXPECT_EQ(ui->targetChecked[i], !ui->targetPath[i].empty()) << "target " << i;
    }
    EXPECT_FALSE(ui->targetChecked[kCustomTarget]);
}

INSTANTIATE_TEST_SUITE_P(Registry, VersionsLayoutTest,
                         ::testing::Values(kNoHostKey, kThreeHostVersions, kEntriesPassedOver,
                                           kBothRegistryViews, kCurrentReleases,
                                           kReleasesInBothViews));

TEST_F(InstallerUiTest, SixtyFourBitViewWinsWhereAVersionIsInBoth) {
    hosts32.SetString(L"After Effects\\13", L"PluginInstallPath", L"C:\\AE32\\CC 2014\\");
    hosts64.SetString(L"After Effects\\13", L"PluginInstallPath", L"C:\\AE64\\CC 2014\\");
    hosts32.SetString(L"After Effects\\12", L"PluginInstallPath", L"C:\\AE32\\CC\\");
    Build();
    EXPECT_EQ(ui->targetPath[6], "C:\\AE64\\CC 2014\\");
    EXPECT_EQ(ui->targetPath[5], "C:\\AE32\\CC\\");  // only in the 32-bit view
}

TEST_F(InstallerUiTest, ReleasesFromBothViewsWithTheSixtyFourBitFolder) {
    kReleasesInBothViews.prepare(hosts64, hosts32);
    Build();
    ASSERT_EQ(ui->versionTargets.size(), 3u);
    EXPECT_EQ(ui->versionTargets[0].path, "C:\\AE64\\CC 2017\\");
    EXPECT_EQ(ui->versionTargets[1].path, "C:\\AE32\\2021\\");  // only in the 32-bit view
    EXPECT_EQ(ui->versionTargets[2].path, "C:\\AE64\\2025\\");
    for (const VersionTarget& release : ui->versionTargets) EXPECT_TRUE(release.checked);
}

// Hosts 10.0 to 13.5 in the table's order, then releases from 14.0 on.
const std::pair<const wchar_t*, const wchar_t*> kManyHosts[] = {
    {L"10.0", L"CS5"},     {L"10.5", L"CS5.5"},   {L"11", L"CS6"},       {L"12", L"CC"},
    {L"13", L"CC 2014"},   {L"13.5", L"CC 2015"}, {L"14.0", L"CC 2017"}, {L"15.0", L"CC 2018"},
    {L"16.0", L"CC 2019"}, {L"17.0", L"2020"},    {L"18.0", L"2021"},    {L"22.0", L"2022"},
    {L"23.0", L"2023"},    {L"24.0", L"2024"},    {L"25.0", L"2025"},    {L"26.0", L"2026"}};

struct ListCase {
    int fixed;     // how many of kManyHosts' fixed versions are installed
    int releases;  // and how many of its releases
    bool scrolls;
};

class VersionsListTest : public InstallerUiTest, public ::testing::WithParamInterface<ListCase> {};

// The boxes stand on the page while "Custom" and Browse fit it. One version more and they
// scroll inside a framed box where the summary page has its own (180, 110 in the window,
// 300 x 190), rows 10 pixels in, the bar at the box's right edge, and the Custom row
// narrowed to fit beside the bar.
TEST_P(VersionsListTest, ScrollsOnlyWhenTheBrowseRowDoesNotFit) {
    for (int i = 0; i < GetParam().fixed; ++i) AddHost(kManyHosts[i].first, kManyHosts[i].second);
    for (int i = 0; i < GetParam().releases; ++i) {
        AddHost(kManyHosts[6 + i].first, kManyHosts[6 + i].second);
    }
    Build();
    const int n = GetParam().fixed + GetParam().releases;
    const std::vector<OvCheckBox*> boxes = CheckBoxes(ui->versionsPanel);
    ASSERT_EQ(boxes.size(), static_cast<std::size_t>(n + 1));
    EXPECT_EQ(PlacementOf(ui->versionsPanel), (Placement{{160, 100}, {340, 210}}));
    EXPECT_EQ(ui->versionsList->GetPosition(), (OvPoint{0, 0}));
    const bool scrolls = GetParam().scrolls;
    const int x = scrolls ? 10 : 20;
    const int top = scrolls ? 10 : 15;
    const int customY = top + 25 * n;
    for (int r = 0; r < n; ++r) {
        EXPECT_EQ(PlacementOf(boxes[r]), (Placement{{x, top + 25 * r}, {200, 14}}));
    }
    EXPECT_EQ(PlacementOf(ui->browseButton), (Placement{{x + 5, customY + 20}, {60, 20}}));
    EXPECT_EQ(PlacementOf(ui->customPathText).position, (OvPoint{x + 70, customY + 20}));
    if (!scrolls) {
        EXPECT_EQ(ui->versionsScrollBar, nullptr);
        EXPECT_EQ(ui->versionsView, nullptr);
        EXPECT_EQ(ui->versionsList->Parent(), ui->versionsPanel);
        EXPECT_EQ(ui->versionsList->GetSize(), (OvSize{340, 210}));
        EXPECT_EQ(PlacementOf(boxes.back()), (Placement{{20, customY}, {200, 14}}));
        EXPECT_EQ(PlacementOf(ui->customBuildBox), (Placement{{225, customY - 2}, {110, 17}}));
        EXPECT_EQ(ui->customPathText->GetSize().width, 230);
        return;
    }
    ASSERT_NE(ui->versionsScrollBar, nullptr);
    OvObject* frame = ui->versionsView->Parent();
    EXPECT_EQ(frame->Parent(), ui->versionsPanel);
    EXPECT_EQ(PlacementOf(frame), (Placement{{19, 9}, {302, 192}}));
    EXPECT_EQ(frame->background, OvArgb(0xFF646464));
    EXPECT_EQ(PlacementOf(ui->versionsView), (Placement{{1, 1}, {300, 190}}));
    EXPECT_EQ(ui->versionsList->Parent(), ui->versionsView);
    EXPECT_EQ(PlacementOf(ui->versionsScrollBar), (Placement{{283, 0}, {17, 190}}));
    // As tall as its rows and a margin like the first row's.
    EXPECT_EQ(ui->versionsList->GetSize(), (OvSize{283, std::max(190, customY + 14 + 10)}));
    EXPECT_EQ(PlacementOf(boxes.back()), (Placement{{10, customY}, {153, 14}}));
    EXPECT_EQ(PlacementOf(ui->customBuildBox), (Placement{{168, customY - 2}, {110, 17}}));
    EXPECT_EQ(ui->customPathText->GetSize().width, 198);
}

INSTANTIATE_TEST_SUITE_P(Counts, VersionsListTest,
                         ::testing::Values(ListCase{6, 0, false}, ListCase{1, 5, false},
                                           ListCase{6, 1, true}, ListCase{0, 7, true},
                                           ListCase{6, 10, true}));

// Ten releases and CC 2015: the wheel scrolls the list to its end and back, "Custom" at
// its foot opens Browse in view, and closing it shortens the list again.
TEST_F(InstallerUiTest, TenReleasesScrollToCustomAndItsFolder) {
    for (int i = 5; i < 16; ++i) AddHost(kManyHosts[i].first, kManyHosts[i].second);
    Build();
    ASSERT_EQ(ui->versionTargets.size(), 10u);
    GoToVersions();
    OvPanel* list = ui->versionsList;
    const int view = ui->versionsView->GetSize().height;
    const int listHeight = list->GetSize().height;
    ASSERT_EQ(listHeight, 10 + 25 * 11 + 14 + 10);

    // The wheel over the list: towards the end, which it stops at, then back to the start.
    MoveMouse(ScreenPoint(ui->versionsView, 150, 100));
    ui->nextButton->Focus();
    Wheel(-6);
    ASSERT_TRUE(PumpUntil([&] { return list->GetPosition().y == view - listHeight; }));
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(list->GetPosition().y, view - listHeight);
    EXPECT_GT(ui->versionsScrollBar->ThumbPosition(), 0);

    // "Custom" is at the foot of the list, in view now. Without a folder yet, the list
    // ends below Browse.
    OvCheckBox* custom = BoxLabelled(ui->versionsPanel, "Custom");
    Click(custom, [&] { return ui->targetChecked[kCustomTarget]; });
    const int openHeight = ui->browseButton->GetPosition().y + 20 + 10;
    ASSERT_TRUE(PumpUntil([&] {
        return ui->browseButton->IsVisible() && list->GetSize().height == openHeight &&
               list->GetPosition().y == view - openHeight &&
               ui->versionsScrollBar->pendingScroll == 0;
    })) << "scrolled to Browse";

    // Closed again, the list is as short as before and pulled back into range.
    Click(custom, [&] { return !ui->targetChecked[kCustomTarget]; });
    ASSERT_TRUE(PumpUntil([&] {
        return list->GetSize().height == listHeight && list->GetPosition().y == view - listHeight;
    }));

    Wheel(12);
    ASSERT_TRUE(PumpUntil([&] { return list->GetPosition().y == 0; }));
}

enum VisiblePanel { kNoPanel, kLicencePanel, kVersionsPanel, kSummaryPanel };

struct Expected {
    WizardPage page;
    VisiblePanel panel;
    bool backEnabled;
    const char* back;
    const char* next;
    int width;  // of Back and Next
};

const Expected kWelcome{kWelcomePage, kNoPanel, false, "< Back", "Next >", 85};
const Expected kLicence{kLicencePage, kLicencePanel, true, "I DO NOT ACCEPT", "I ACCEPT", 110};
const Expected kVersions{kVersionsPage, kVersionsPanel, true, "< Back", "Next >", 85};
const Expected kSummary{kSummaryPage, kSummaryPanel, true, "< Back", "Next >", 85};

void ExpectPage(InstallerUI* ui, const Expected& expected, const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(ui->page, expected.page);
    EXPECT_EQ(Showing(ui->licencePanel), expected.panel == kLicencePanel);
    EXPECT_EQ(Showing(ui->versionsPanel), expected.panel == kVersionsPanel);
    EXPECT_EQ(Showing(ui->summaryPanel), expected.panel == kSummaryPanel);
    EXPECT_EQ(Enabled(ui->backButton), expected.backEnabled);
    EXPECT_TRUE(Enabled(ui->nextButton));
    EXPECT_TRUE(Enabled(ui->cancelButton));
    EXPECT_EQ(ui->backButton->Label(), expected.back);
    EXPECT_EQ(ui->nextButton->Label(), expected.next);
    const bool wide = expected.width == 110;
    EXPECT_EQ(PlacementOf(ui->nextButton),
              (Placement{{wide ? 275 : 290, 320}, {expected.width, 30}}));
    EXPECT_EQ(PlacementOf(ui->backButton),
              (Placement{{wide ? 150 : 200, 320}, {expected.width, 30}}));
    EXPECT_EQ(PlacementOf(ui->cancelButton), (Placement{{405, 320}, {85, 30}}));
    EXPECT_EQ(ui->cancelButton->Label(), "Cancel");
}

// Every transition of the wizard before the installation, in one walk.
TEST_F(InstallerUiTest, TransitionsBetweenPages) {
    AddHost(L"11", L"CS6");
    Build();
    const std::pair<WizardCommand, const Expected*> walk[] = {
        {kBackCommand, &kWelcome},  // Back on the welcome page does nothing
        {kNextCommand, &kLicence},  {kBackCommand, &kWelcome},   // I DO NOT ACCEPT
        {kNextCommand, &kLicence},  {kNextCommand, &kVersions},  // I ACCEPT
        {kBackCommand, &kWelcome},  // Back from the versions page skips the licence
        {kNextCommand, &kLicence},  {kNextCommand, &kVersions}, {kNextCommand, &kSummary},
        {kBackCommand, &kVersions}, {kNextCommand, &kSummary},
    };
    ExpectPage(ui.get(), kWelcome, "start");
    int step = 0;
    for (const auto& [command, expected] : walk) {
        Command(command);
        ExpectPage(ui.get(), *expected, "step " + std::to_string(++step));
    }
}

TEST_F(InstallerUiTest, RealClicksReachTheWizard) {
    Build();
    Click(ui->nextButton, [&] { return ui->page == kLicencePage; });
    ExpectPage(ui.get(), kLicence, "after Next");
    Click(ui->backButton, [&] { return ui->page == kWelcomePage; });
    ExpectPage(ui.get(), kWelcome, "after I DO NOT ACCEPT");
}

TEST_F(InstallerUiTest, SummaryListsTheSelectedVersions) {
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    AddHost(L"12", L"CC");
    const std::wstring cc2015 = AddHost(L"13.5", L"CC 2015");
    Build();
    GoToVersions();
    // The user leaves CC out.
    OvCheckBox* cc = BoxLabelled(ui->versionsPanel, "CC");
    ASSERT_NE(cc, nullptr);
    Click(cc, [&] { return !ui->targetChecked[5]; });
    Command(kNextCommand);
    ASSERT_EQ(ui->page, kSummaryPage);
    EXPECT_EQ(ui->summaryText->Text(), "Installing Quivera on:\n\nCS6: \n" + OvToUtf8(cs6) +
                                           "\\\n\nCC 2015: \n" + OvToUtf8(cc2015) + "\\\n\n");
    EXPECT_GT(ui->summaryText->GetSize().height, 20);
    EXPECT_EQ(ui->summaryText->GetSize().width, 283);
    // The choice survives going back and forth.
    Command(kBackCommand);
    Command(kBackCommand);
    GoToVersions();
    EXPECT_FALSE(ui->targetChecked[5]);
    EXPECT_TRUE(ui->targetChecked[4]);
}

TEST_F(InstallerUiTest, EmptyChoiceShowsThePopupAndStays) {
    Build();
    GoToVersions();
    PopupWatcher ok(L"Unable to continue", 0);
    Command(kNextCommand);  // nothing found, nothing chosen
    ASSERT_EQ(ok.Count(), 1u);
    EXPECT_EQ(ok.Seen()[0].message, kUnableMessage);
    EXPECT_EQ(ok.Seen()[0].buttons, std::vector<std::string>{"OK"});
    ExpectPage(ui.get(), kVersions, "after the popup");

    // "Custom" without a folder is still no choice.
    OvCheckBox* custom = BoxLabelled(ui->versionsPanel, "Custom");
    Click(custom, [&] { return ui->targetChecked[kCustomTarget]; });
    Command(kNextCommand);
    ASSERT_EQ(ok.Count(), 2u);
    ExpectPage(ui.get(), kVersions, "custom without folder");

    // Once a folder is chosen the wizard goes on.
    ui->targetPath[kCustomTarget] = "C:/My Plugins";
    Command(kNextCommand);
    EXPECT_EQ(ok.Count(), 2u);
    EXPECT_EQ(ui->page, kSummaryPage);
    EXPECT_EQ(ui->summaryText->Text(), "Installing Quivera on:\n\nCustom: \nC:/My Plugins\n\n");
}

TEST_F(InstallerUiTest, UncheckingEveryVersionIsNoChoice) {
    AddHost(L"11", L"CS6");
    Build();
    GoToVersions();
    Click(BoxLabelled(ui->versionsPanel, "CS6"), [&] { return !ui->targetChecked[4]; });
    PopupWatcher ok(L"Unable to continue", 0);
    Command(kNextCommand);
    EXPECT_EQ(ok.Count(), 1u);
    EXPECT_EQ(ui->page, kVersionsPage);
}

// Browse, the folder text and the build box appear and disappear with "Custom"; the
// chosen folder stays while they are hidden.
TEST_F(InstallerUiTest, CustomBoxShowsItsControlsTogether) {
    Build();
    GoToVersions();
    OvCheckBox* custom = BoxLabelled(ui->versionsPanel, "Custom");
    OvObject* together[] = {ui->browseButton, ui->customPathText, ui->customBuildBox};
    for (const bool checked : {true, false, true}) {
        Click(custom, [&] { return ui->targetChecked[kCustomTarget] == checked; });
        for (OvObject* control : together) EXPECT_EQ(Showing(control), checked);
        if (checked) {
            ui->targetPath[kCustomTarget] = "D:/Plug-ins";
            ui->customPathText->SetText("D:/Plug-ins");
        }
    }
    EXPECT_EQ(ui->customPathText->Text(), "D:/Plug-ins");
    EXPECT_EQ(ui->targetPath[kCustomTarget], "D:/Plug-ins");
}

// The build box opens its menu on a press; the user picks an entry with the keyboard.
TEST_F(InstallerUiTest, BuildBoxChoosesTheCustomBuild) {
    Build();
    GoToVersions();
    Click(BoxLabelled(ui->versionsPanel, "Custom"),
          [&] { return ui->customBuildBox->IsVisible(); });
    EXPECT_EQ(ui->customBuildBox->ShownLabel(), "64-bit");
    for (const auto& [downs, build, label] :
         {std::tuple<int, int, const char*>{1, 0, "32-bit"}, {2, 1, "64-bit"}}) {
        // A second press soon after the first would be a double-click, which opens nothing.
        PumpUntil([] { return false; }, std::chrono::milliseconds(GetDoubleClickTime() + 100));
        MoveMouse(CenterOf(ui->customBuildBox));
        ASSERT_TRUE(PumpUntil([&] { return ui->customBuildBox->IsHovered(); }));
        // The menu opens on the press and runs its own loop until an entry is chosen.
        std::thread keys([downs = downs] {
            WaitUntil([] {
                const HWND menu = FindWindowW(L"#32768", nullptr);
                return menu && IsWindowVisible(menu);
            });
            for (int i = 0; i < downs; ++i) PressKey(VK_DOWN);
            PressKey(VK_RETURN);
        });
        LeftDown();
        EXPECT_TRUE(PumpUntil([&, build = build] { return ui->customBuild == build; }));
        keys.join();
        LeftUp();
        PumpUntil([] { return false; }, 50ms);
        EXPECT_EQ(ui->customBuild, build);
        EXPECT_EQ(ui->customBuildBox->ShownLabel(), label);
    }
}

struct WheelCase {
    WizardPage page;
    bool licenceMoves;
    bool summaryMoves;
};

class WheelTest : public InstallerUiTest, public ::testing::WithParamInterface<WheelCase> {};

// The wheel scrolls the licence only on the licence page and the summary only on the
// summary page (both are long enough to scroll here).
TEST_P(WheelTest, ScrollsOnlyThePageWithTheBar) {
    for (const auto& [version, name] :
         std::vector<std::pair<std::wstring, std::wstring>>{{L"10.0", L"CS5"},
                                                            {L"10.5", L"CS5.5"},
                                                            {L"11", L"CS6"},
                                                            {L"12", L"CC"},
                                                            {L"13", L"CC 2014"},
                                                            {L"13.5", L"CC 2015"}}) {
        AddHost(version, name);
    }
    Build();
    const std::vector<WizardCommand> route[] = {{},
                                                {kNextCommand},
                                                {kNextCommand, kNextCommand},
                                                {kNextCommand, kNextCommand, kNextCommand}};
    for (WizardCommand command : route[GetParam().page]) Command(command);
    ASSERT_EQ(ui->page, GetParam().page);

    OvObject* licence = ui->licenceScrollBar->Content();
    ASSERT_GT(licence->GetSize().height, ui->licencePanel->GetSize().height);
    if (GetParam().page == kSummaryPage) {
        ASSERT_GT(ui->summaryText->GetSize().height, ui->summaryPanel->GetSize().height);
    }
    // The pointer over the page's content, the focus on a wizard button: the wheel
    // reaches the window's filter whichever of the two the system sends it to.
    MoveMouse(ScreenPoint(ui.get(), 330, 200));
    ui->nextButton->Focus();
    PumpUntil([] { return false; }, 50ms);
    Wheel(-2);
    const bool moved = PumpUntil(
        [&] { return licence->GetPosition().y < 0 || ui->summaryText->scrollOffset < 0; }, 2s);
    // Let any smooth scrolling that was started run out.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(moved, GetParam().licenceMoves || GetParam().summaryMoves);
    EXPECT_EQ(licence->GetPosition().y < 0, GetParam().licenceMoves);
    EXPECT_EQ(ui->summaryText->scrollOffset < 0, GetParam().summaryMoves);
}

INSTANTIATE_TEST_SUITE_P(Pages, WheelTest,
                         ::testing::Values(WheelCase{kWelcomePage, false, false},
                                           WheelCase{kLicencePage, true, false},
                                           WheelCase{kVersionsPage, false, false},
                                           WheelCase{kSummaryPage, false, true}));

TEST_F(InstallerUiTest, WheelDoesNothingWhileAPopupIsOpen) {
    Build();
    Command(kNextCommand);
    OvObject* licence = ui->licenceScrollBar->Content();
    PopupWatcher no(L"Exit Installer", 1, [] {
        Wheel(-3);
        std::this_thread::sleep_for(500ms);
    });
    Command(kCancelCommand);
    EXPECT_EQ(no.Count(), 1u);
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(licence->GetPosition().y, 0);
    EXPECT_EQ(ui->page, kLicencePage);
}

struct CloseCase {
    const char* what;
    bool finished;  // the installation has ended
    bool titleBar;  // closed from the title bar rather than with Cancel
    int answer;     // button of the confirmation: 0 YES (CANCEL), 1 NO
    bool asked;
    bool closed;
};

class CloseTest : public InstallerUiTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, ConfirmationBeforeTheEndOnly) {
    Build();
    if (GetParam().finished) {
        ui->done = true;
        ui->OnTimer(0);
        ASSERT_EQ(ui->page, kFinishedPage);
    }
    const HWND window = ui->window;
    PopupWatcher confirm(L"Exit Installer", GetParam().answer);
    if (GetParam().titleBar) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        PumpUntil([&] { return !IsWindow(window) || confirm.Count() > 0; });
        PumpUntil([] { return false; }, 100ms);
    } else {
        Command(kCancelCommand);
    }
    PumpUntil([&] { return !IsWindow(window); }, GetParam().closed ? kPatience : 300ms);
    EXPECT_EQ(confirm.Count(), GetParam().asked ? 1u : 0u) << GetParam().what;
    if (GetParam().asked && confirm.Count() == 1) {
        EXPECT_EQ(confirm.Seen()[0].message, kExitMessage);
        EXPECT_EQ(confirm.Seen()[0].buttons, (std::vector<std::string>{"YES (CANCEL)", "NO"}));
    }
    EXPECT_EQ(!IsWindow(window), GetParam().closed) << GetParam().what;
    if (GetParam().closed) {
        EXPECT_EQ(ui->modalResult, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CloseTest,
    ::testing::Values(CloseCase{"Cancel, NO", false, false, 1, true, false},
                      CloseCase{"Cancel, YES (CANCEL)", false, false, 0, true, true},
                      CloseCase{"title bar, NO", false, true, 1, true, false},
                      CloseCase{"title bar, YES (CANCEL)", false, true, 0, true, true},
                      CloseCase{"Finish", true, false, 0, false, true},
                      CloseCase{"title bar after the end", true, true, 0, false, true}));

TEST_F(InstallerUiTest, TimerWaitsUntilTheWorkerIsDone) {
    Build();
    ui->page = kInstallingPage;
    ui->progressTimer.Start(50);
    PumpUntil([] { return false; }, 200ms);
    EXPECT_EQ(ui->page, kInstallingPage);
    EXPECT_TRUE(ui->progressTimer.IsRunning());
    ui->done = true;
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    EXPECT_FALSE(ui->progressTimer.IsRunning());
    EXPECT_EQ(ui->cancelButton->Label(), "Finish");
}

TEST_F(InstallerUiTest, FailureShowsTheCodeAndClosesAfterOk) {
    Build();
    ui->page = kInstallingPage;
    ui->errorCode = 54;
    ui->failed = true;
    ui->done = true;
    const HWND window = ui->window;
    PopupWatcher ok(L"Unexpected error", 0);
    ui->OnTimer(0);
    ASSERT_EQ(ok.Count(), 1u);
    EXPECT_EQ(
        ok.Seen()[0].message,
        "An error occurred while installing Quivera.\nPlease contact support.\nError code:54");
    EXPECT_EQ(ok.Seen()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(IsWindow(window));
}

// The worker's result waits while the cancel confirmation is open over the window, so
// the popup's loop is never left without its window.
TEST_F(InstallerUiTest, CompletionWaitsForAnOpenPopup) {
    Build();
    ui->page = kInstallingPage;
    ui->progressTimer.Start(50);
    std::atomic<std::int32_t> pageWhileAsking{-1};
    PopupWatcher no(L"Exit Installer", 1, [&] {
        ui->done = true;
        std::this_thread::sleep_for(300ms);  // several ticks while the popup is open
        pageWhileAsking = ui->page;
    });
    Command(kCancelCommand);
    EXPECT_EQ(no.Count(), 1u);
    EXPECT_EQ(pageWhileAsking, kInstallingPage);
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    EXPECT_TRUE(IsWindow(ui->window));
}

}  // namespace

}  // namespace quivera
