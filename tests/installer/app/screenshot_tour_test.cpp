// Every page of the wizard and the error popup on the virtual display: each one draws its
// picture and its texts where they belong. With QUIVERA_SCREENSHOTS naming a folder, the
// window is photographed there on every page (installer-screenshots.sh uses this for
// the pictures in docs/).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_combo_box.h"
#include "installer/toolkit/ov_scroll_bar.h"
#include "installer/toolkit/ov_text_panel.h"
#include "tests/installer/app/installer_window_fixture.h"
#include "tests/installer/app/popup_watcher.h"

namespace quivera {

namespace {

// Drives the whole installer wizard on screen, from welcome to finished, and also covers a
// sixteen-host version list and the error popup. Each page is checked by reading pixels back
// rather than by asking the controls. ScreenshotTour writes host entries into the fixture's
// hosts64 registry and creates scratch folders before Build, then moves between pages with Command
// and Click. Settle runs before each pixel check so that painting has finished. The three atomics
// let HeldWriter, installed as ui->payloadWriter, pause the installation on the installing page
// until the test lets it go on, and Photograph does nothing unless the screenshot variable names a
// folder.
std::atomic<bool> gWriting{false};
std::atomic<bool> gMayWrite{false};
std::atomic<int> gWrites{0};

// Holds the second write, so that the progress line names the first release.
BOOL WINAPI HeldWriter(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
    // The counter counts every call, so only the second write of the run blocks. gWriting tells
    // the test that the pause has begun and gMayWrite ends it; the wait is bounded at 60 seconds.
    if (++gWrites == 2) {
        gWriting = true;
        WaitUntil([] { return gMayWrite.load(); }, std::chrono::seconds(60));
    }
    // After the wait the full size is written, so the installation itself still succeeds.
    return WriteFile(file, data, size, written, nullptr);
}

// Screen coordinates of the whole window including its frame, which is the area the photographs
// capture.
RECT WindowOnScreen(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

class ScreenshotTour : public InstallerWindowTest {
protected:
    // Host versions with short folders of the usual shape, under C:\AE.
    std::wstring AddTourHost(const std::wstring& version, const std::wstring& name,
                             bool createFolder = true) {
        // When createFolder is false, only the registry entry is written, pointing at a folder
        // that does not exist. ErrorPopupOverTheWindow uses this to make the installation fail.
        const std::wstring folder = ae.Path() + L"\\" + name + L"\\Plug-ins";
        if (createFolder) {
            CreateDirectoryW((ae.Path() + L"\\" + name).c_str(), nullptr);
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        // The registry value ends in a backslash, the same form in which the summary shows paths.
        hosts64.SetString(L"After Effects\\" + version, L"PluginInstallPath", folder + L"\\");
        return folder;
    }

    // A current host where its installer puts it, with its own plug-in folder.
    std::wstring AddAdobeHost(const std::wstring& version, const std::wstring& name) {
        // The plug-in folder is three levels below the root, and CreateDirectoryW does not create
        // missing parents, so each level is created in order.
        const std::wstring folder = adobe.Path() + L"\\" + name + L"\\Support Files\\Plug-ins";
        CreateDirectoryW((adobe.Path() + L"\\" + name).c_str(), nullptr);
        CreateDirectoryW((adobe.Path() + L"\\" + name + L"\\Support Files").c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
        hosts64.SetString(L"After Effects\\" + version, L"PluginInstallPath", folder + L"\\");
        return folder;
    }

    // Pixels of the page text colour (C8C8C8, anti-aliased) in a rectangle of the client
    // area; the background there is 2D2D2D.
    long TextPixels(int x, int y, int width, int height) {
        // Client coordinates are converted to screen coordinates because CaptureScreen reads from
        // the screen.
        POINT origin{x, y};
        ClientToScreen(ui->window, &origin);
        const std::vector<std::uint32_t> pixels =
            CaptureScreen({origin.x, origin.y, origin.x + width, origin.y + height});
        long light = 0;
        // Only the low byte of each pixel is tested. Text in C8C8C8 and most of its anti-aliased
        // edge pass the 0x80 threshold, while the 2D2D2D background never does; the grey colours
        // have equal channels, so one byte is enough.
        for (std::uint32_t p : pixels) light += (p & 0xFF) >= 0x80;
        return light;
    }

    // The side picture and the button bar are on every page.
    void ExpectFrame(const std::string& page) {
        SCOPED_TRACE(page);
        POINT origin{0, 0};
        ClientToScreen(ui->window, &origin);
        const std::vector<std::uint32_t> side =
            CaptureScreen({origin.x, origin.y, origin.x + 160, origin.y + 310});
        long background = 0;
        // The side area is 160 by 310, or 49600 pixels. Fewer than 24800 of them may be the plain
        // background for the picture to count as drawn.
        for (std::uint32_t p : side) background += p == 0x2D2D2D;
        EXPECT_LT(background, 160 * 310 / 2) << "the side picture is drawn";
        // One pixel just below the 310-pixel side area, at y 315, is sampled for the button bar
        // colour.
        EXPECT_EQ(CaptureScreen({origin.x + 5, origin.y + 315, origin.x + 6, origin.y + 316})[0],
                  0x464646u)
            << "the button bar";
        EXPECT_GT(TextPixels(170, 20, 220, 20), 100) << "the title";
    }

    void Photograph(HWND window, const std::string& name) {
        const char* folder = std::getenv("QUIVERA_SCREENSHOTS");
        // A missing or empty variable turns photographing off, so ordinary runs only do the pixel
        // checks.
        if (!folder || !*folder) return;
        ParkMouse();
        // The always-false condition makes PumpUntil just pump messages for 300 ms, so repaints
        // after parking the mouse are done before the capture.
        PumpUntil([] { return false; }, std::chrono::milliseconds(300));
        const RECT rect = WindowOnScreen(window);
        // The folder and page name are widened char by char into a path such as
        // folder\installer-welcome.png.
        const std::wstring path = std::wstring(folder, folder + std::strlen(folder)) +
                                  L"\\installer-" + std::wstring(name.begin(), name.end()) +
                                  L".png";
        EXPECT_TRUE(
            SavePng(path, CaptureScreen(rect), rect.right - rect.left, rect.bottom - rect.top));
    }

    void Settle() {
        ParkMouse();
        // First waits until the window has no pending invalid region, then pumps 200 ms more for
        // repaints that are posted later.
        PumpUntil([&] { return !GetUpdateRect(ui->window, nullptr, FALSE); });
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    }

    // AddTourHost places its host folders under ae and AddAdobeHost under adobe.
    ScratchFolder ae{L"C:\\AE"};
    ScratchFolder adobe{L"C:\\Program Files\\Adobe"};
};

TEST_F(ScreenshotTour, EveryPageDrawsItsTexts) {
    AddTourHost(L"13.5", L"CC 2015");
    AddAdobeHost(L"24.0", L"Adobe After Effects 2024");
    AddAdobeHost(L"25.0", L"Adobe After Effects 2025");
    AddAdobeHost(L"26.0", L"Adobe After Effects 2026");
    // Created so that the custom path typed in later names a folder that exists.
    ScratchFolder custom(L"C:\\My Plugins");
    Build();

    Settle();
    ExpectFrame("welcome");
    EXPECT_GT(TextPixels(170, 70, 330, 110), 1000) << "the welcome text";
    Photograph(ui->window, "welcome");

    Command(kNextCommand);
    Settle();
    ExpectFrame("licence");
    Photograph(ui->window, "licence");

    Command(kNextCommand);
    // Checking Custom reveals the custom build box; the click returns once that box is visible.
    Click(BoxLabelled(ui->versionsPanel, "Custom"),
          [&] { return ui->customBuildBox->IsVisible(); });
    // The custom path is set both in the target table and in the shown text, without going through
    // a folder dialog.
    ui->targetPath[kCustomTarget] = "C:/My Plugins";
    ui->customPathText->SetText("C:/My Plugins");
    Settle();
    ExpectFrame("versions");
    EXPECT_GT(TextPixels(170, 70, 330, 28), 400) << "the versions page text";
    Photograph(ui->window, "versions");

    Command(kNextCommand);
    // Asserted because every later page check depends on Next having reached the summary.
    ASSERT_EQ(ui->page, kSummaryPage);
    Settle();
    ExpectFrame("summary");
    EXPECT_GT(TextPixels(170, 70, 320, 28), 400) << "the summary page text";
    EXPECT_GT(TextPixels(180, 110, 283, 120), 400) << "the summary";
    Photograph(ui->window, "summary");

    // Held inside its second file, the installation stays on its page long enough to look.
    gWriting = false;
    // The atomics are global, so they are reset right before the installation that uses them.
    gMayWrite = false;
    gWrites = 0;
    ui->payloadWriter = &HeldWriter;
    Command(kNextCommand);
    // Once gWriting is set, the first file is written and the second is blocked, so the page shows
    // the progress line for the first target.
    ASSERT_TRUE(WaitUntil([] { return gWriting.load(); }));
    Settle();
    ExpectFrame("installing");
    EXPECT_GT(TextPixels(170, 70, 330, 16), 200) << "the installing text";
    EXPECT_GT(TextPixels(170, 120, 330, 16), 200) << "the progress line";
    Photograph(ui->window, "installing");

    // Releasing the writer lets the installation finish, and the test pumps until the wizard shows
    // the finished page.
    gMayWrite = true;
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    Settle();
    ExpectFrame("finished");
    EXPECT_GT(TextPixels(170, 70, 330, 60), 600) << "the finished text";
    Photograph(ui->window, "finished");
}

// A machine with every version from CS5 to 2026: the list scrolls under its bar. Taken at
// the top and at the foot with "Custom" open.
TEST_F(ScreenshotTour, SixteenVersionsScroll) {
    // Six hosts in the short C:\AE layout plus ten in the Program Files layout make sixteen rows,
    // enough that the list needs its scroll bar.
    const std::pair<const wchar_t*, const wchar_t*> fixed[] = {
        {L"10.0", L"CS5"}, {L"10.5", L"CS5.5"}, {L"11", L"CS6"},
        {L"12", L"CC"},    {L"13", L"CC 2014"}, {L"13.5", L"CC 2015"}};
    for (const auto& [version, name] : fixed) AddTourHost(version, name);
    const std::pair<const wchar_t*, const wchar_t*> releases[] = {
        {L"14.0", L"Adobe After Effects CC 2017"}, {L"15.0", L"Adobe After Effects CC 2018"},
        {L"16.0", L"Adobe After Effects CC 2019"}, {L"17.0", L"Adobe After Effects 2020"},
        {L"18.0", L"Adobe After Effects 2021"},    {L"22.0", L"Adobe After Effects 2022"},
        {L"23.0", L"Adobe After Effects 2023"},    {L"24.0", L"Adobe After Effects 2024"},
        {L"25.0", L"Adobe After Effects 2025"},    {L"26.0", L"Adobe After Effects 2026"}};
    for (const auto& [version, name] : releases) AddAdobeHost(version, name);
    Build();
    GoToVersions();
    ASSERT_NE(ui->versionsScrollBar, nullptr);
    Settle();
    ExpectFrame("many versions");
    Photograph(ui->window, "versions-many");

    // The scroll is far larger than the list, so it stops at its limit; pendingScroll reaching
    // zero means the scroll has been fully applied.
    ui->versionsScrollBar->ScrollBy(-10000);
    ASSERT_TRUE(PumpUntil([&] { return ui->versionsScrollBar->pendingScroll == 0; }));
    Click(BoxLabelled(ui->versionsPanel, "Custom"),
          [&] { return ui->customBuildBox->IsVisible(); });
    ui->targetPath[kCustomTarget] = "C:/My Plugins";
    ui->customPathText->SetText("C:/My Plugins");
    // Waited for again after Custom is opened and its path filled in, before the foot of the list
    // is photographed.
    ASSERT_TRUE(PumpUntil([&] { return ui->versionsScrollBar->pendingScroll == 0; }));
    Settle();
    ExpectFrame("many versions, at the foot");
    Photograph(ui->window, "versions-many-foot");
}

TEST_F(ScreenshotTour, ErrorPopupOverTheWindow) {
    AddTourHost(L"11", L"CS6", false);  // its folder is missing
    Build();
    // The only host points at a missing folder, so pressing Next on the summary starts an
    // installation that fails.
    GoToSummary();
    const HWND window = ui->window;
    std::atomic<long> messagePixels{0};
    // The callback runs while the popup titled "Unexpected error" is shown. It waits for the popup
    // to finish painting, measures its message and photographs the window before the popup goes
    // away.
    PopupWatcher ok(L"Unexpected error", 0, [&] {
        const HWND popup = FindWindowW(L"OVWINDOWNIMBREL", L"Unexpected error");
        ParkMouse();
        WaitUntil([&] { return !GetUpdateRect(popup, nullptr, FALSE); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RECT client = {};
        GetClientRect(popup, &client);
        // MapWindowPoints with a count of 2 converts both corners of the client rectangle to
        // screen coordinates.
        MapWindowPoints(popup, nullptr, reinterpret_cast<POINT*>(&client), 2);
        long light = 0;
        for (std::uint32_t p :
             CaptureScreen({client.left, client.top + 10, client.right, client.top + 60})) {
            light += (p & 0xFF) >= 0x80;
        }
        messagePixels = light;
        Photograph(window, "error");
    });
    Command(kNextCommand);
    // The installer window is destroyed after the error popup, so the test waits for the window
    // handle to become invalid.
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    // Exactly one popup appeared during the failed installation.
    ASSERT_EQ(ok.Count(), 1u);
    EXPECT_GT(messagePixels, 600) << "the popup's message is drawn";
}

}  // namespace

}  // namespace quivera
