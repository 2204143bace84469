// QuiveraInstaller.exe end to end, driven from this program with real mouse and keyboard
// input on the virtual display: start-up and elevation, the versions page for what the
// registry holds, every transition of the wizard, the folder chooser, the build box, the
// installation with the files it writes, and its failures. What the installer shows is
// read from its windows (every control is one) and from the screen, compared with the
// same toolkit controls drawn here.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "effect_identity.h"
#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_popup_dialog.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text.h"
#include "installer/toolkit/ov_text_panel.h"
#include "installer/toolkit/ov_window.h"
#include "tests/installer/app/installer_test_support.h"
#include "tests/installer/app/remote_installer.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

namespace {

const wchar_t kMainTitle[] = L"Quivera for After Effects Installer";
// The version as the welcome page names it: MAJOR.MINOR.0 (BUILD).
const std::string kWelcomeText =
    "This will install Quivera " + std::to_string(identity::kVersionMajor) + "." +
    std::to_string(identity::kVersionMinor) + ".0 (" + std::to_string(identity::kVersionBuild) +
    ") plugin on your computer.\n\nIt is recommended that you close all other applications "
    "before continuing.\n\nClick Next to continue, or Cancel to exit the installer.";
// Compared by ExpectPageText as pixels over 60 rows at (170, 70) on the last page, so its wording
// and its line breaks must match the installer's drawing exactly.
const char kFinishedText[] =
    "Quivera for AE has been successfully installed!\n\nClick Finish to close the installer.";
// Shown when Next is pressed on the versions page and nothing counts as chosen; "Custom" checked
// without a folder counts as nothing. It is compared pixel for pixel against an OvPopupDialog
// drawn here, so the "\n" must sit where the installer breaks the line.
const char kUnableMessage[] = "Please select at least one After Effects\ninstallation to continue.";
// The two trailing newlines are part of the message: the reference dialog drawn from this string
// must have the same height as the installer's confirmation, because ExpectPopup checks the size
// before the pixels.
const char kExitMessage[] = "Are you sure you want to cancel Quivera for AE installation?\n\n";

std::string ErrorMessage(int code) {
    return "An error occurred while installing Quivera.\nPlease contact support.\nError code:" +
           std::to_string(code);
}

// The build expected in every fixed-version folder, and in the custom folder when the build box is
// left alone or moved two entries down.
std::vector<char> Win64Module() {
    return ReadFileBytes(QUIVERA_WIN64_MODULE);
}
// The other build, read from beside the built installer. CustomBuildTest expects it in the custom
// folder after one Down press in the build box's menu.
std::vector<char> Win32Module() {
    return ReadFileBytes(BuildFolder() + L"\\Quivera.aex");
}
// The installer writes into an Orvalen subfolder of each target. Tests check both these bytes and
// that Orvalen holds nothing but this one file.
std::wstring PluginFile(const std::wstring& folder) {
    return folder + L"\\Orvalen\\Quivera.aex";
}

// The child's client area in screen coordinates: the region that CompareWithReference captures
// from the installer's window.
RECT ChildOnScreen(const ChildWindow& child) {
    return ClientOnScreen(child.handle);
}

// A borderless window of this program at the top left of the screen, away from the
// installer, holding the reference drawing; it never takes the foreground.
class Reference {
public:
    // Every reference sits at the screen's origin without a frame. Its client area therefore
    // starts at (0, 0), which is the same place a control at {0, 0} on it is drawn.
    explicit Reference(OvSize size)
        : window_(std::make_unique<OvWindow>(nullptr, OvPoint{0, 0}, size, "Reference",
                                             kOvWindowBorderless)) {}
    OvWindow* Window() const { return window_.get(); }
    // SW_SHOWNOACTIVATE leaves the installer in the foreground, where the synthesized mouse and
    // keyboard input must land. The wait ends once GetUpdateRect reports no pending update region,
    // that is, once the reference has painted. Without it, a capture could read a blank window.
    void Show() {
        ShowWindow(window_->window, SW_SHOWNOACTIVATE);
        Eventually([&] { return !GetUpdateRect(window_->window, nullptr, FALSE); });
    }

private:
    // Destroyed at the end of each Expect helper that made it, so every comparison starts from a
    // fresh window at the same corner.
    std::unique_ptr<OvWindow> window_;
};

// The installer's own painting of page texts: Verdana 11 in C8C8C8 on 2D2D2D.
class PageText : public OvWindow {
public:
    // Opens at the screen's origin like Reference, so that CompareWithReference reads its drawing
    // from the top left.
    PageText(OvSize size, std::string text, bool bold)
        : OvWindow(nullptr, {0, 0}, size, "Reference", kOvWindowBorderless),
          text_(std::move(text)),
          bold_(bold) {}
    // The whole window is filled first, so rows below the last line of text match the installer's
    // empty background too. The text box is 360 rows tall whatever the window's height; the caller
    // compares only the `height` rows it asks for.
    void Paint() override {
        OvPainter painter(this);
        const OvSize size = GetSize();
        painter.SetFill(OvArgb(0xFF2D2D2D));
        painter.DrawRect(0, 0, size.width, size.height);
        painter.SetTextColor(OvArgb(0xFFC8C8C8));
        painter.SetFont(11.0f, "Verdana", bold_ ? kOvFontBold : kOvFontRegular);
        painter.DrawText(text_, 0, 0, size.width, 360, 0);
    }

private:
    std::string text_;
    // Chooses kOvFontBold over kOvFontRegular in Paint; every call in this file passes false.
    bool bold_;
};

// Each test gets fresh registry fixtures, a scratch C:\AE and its own RemoteInstaller. The members
// are built before SetUp and destroyed after TearDown, so the installer is released before the
// registry fixtures and the scratch folder go.
class EndToEndTest : public ::testing::Test {
protected:
    // The values live under AppDefaults\QuiveraInstaller.exe, so Wine applies them to any process
    // with that file name. This includes the renamed-folder copy started in the planted-library
    // test. They must be written before Launch, since they are read when the process starts.
    void SetUp() override {
        // Wine frames the installer's windows itself and spares it the waits for a
        // window manager that the virtual display does not have.
        wineSettings.SetString(L"X11 Driver", L"Managed", L"N");
        wineSettings.SetString(L"X11 Driver", L"Decorated", L"N");
        // Moves the pointer away so that no control starts out hovered, which would change how it
        // is drawn.
        ParkMouse();
    }

    // The installer is dropped first, while the registry fixtures and folders it may use still
    // exist. The mouse is parked again so the next test starts without a hovered control.
    void TearDown() override {
        installer.reset();
        ParkMouse();
    }

    // The folder is <ae>\<name>\Plug-ins. With createFolder false only the registry entry is made,
    // so the installer is offered a folder that is absent on disk; the failure tests rely on this.
    // The returned path has no trailing backslash.
    std::wstring AddHost(const std::wstring& version, const std::wstring& name,
                         bool createFolder = true) {
        const std::wstring folder = ae / (name + L"\\Plug-ins");
        if (createFolder) {
            CreateDirectoryW((ae / name).c_str(), nullptr);
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        // The value gets a trailing backslash; the summary text shows it. For example, the CC 2015
        // line reads "<folder>\" followed by a blank line in the expected summaries below.
        hosts64.SetString(L"After Effects\\" + version, L"PluginInstallPath", folder + L"\\");
        return folder;
    }

    // "/UAC" is an argument with which the started process shows the wizard itself (see
    // StartTest). RemoteInstaller therefore owns the window that the helpers below read and click.
    void Launch(const std::wstring& arguments = L"/UAC") {
        installer = std::make_unique<RemoteInstaller>(arguments);
        ASSERT_NE(installer->Process(), nullptr);
        ASSERT_TRUE(installer->WaitForWindow());
        ASSERT_TRUE(installer->WaitForPage(ShownPage::kWelcome));
    }

    // The wizard buttons where they are on the current page.
    void ClickNext() { ClickButtonAt({290, 275}); }
    // Back sits at x 200 on most pages and "I DO NOT ACCEPT" at 150 on the licence page. Likewise,
    // ClickNext tries 290 before the licence page's 275.
    void ClickBack() { ClickButtonAt({200, 150}); }
    // Cancel stays at x 405 on every page. After the installation the same button reads Finish.
    void ClickCancel() { ClickButtonAt({405}); }
    // One snapshot of the children is searched for each x in turn, and the first button found is
    // clicked. If none is found, the failure is recorded but the test goes on, so the next wait is
    // what stops it.
    void ClickButtonAt(std::initializer_list<int> places) {
        const std::vector<ChildWindow> children = installer->Children();
        for (int x : places) {
            if (const ChildWindow* button = installer->Button(children, x)) {
                installer->Click(*button);
                return;
            }
        }
        ADD_FAILURE() << "no wizard button there";
    }

    void GoToVersions() {
        ClickNext();
        // The second Next is the licence page's "I ACCEPT" button, which sits at 275 rather than
        // 290.
        ASSERT_TRUE(installer->WaitForPage(ShownPage::kLicence));
        ClickNext();  // I ACCEPT
        ASSERT_TRUE(installer->WaitForPage(ShownPage::kVersions));
    }

    // The check boxes inside the versions panel (14 high; 200 wide but for "Custom" beside
    // a scroll bar), top to bottom.
    std::vector<ChildWindow> CheckBoxes() {
        // Children is read once, so the boxes returned describe the window at this moment. Callers
        // that click a box read them again before looking at its new state.
        const std::vector<ChildWindow> children = installer->Children();
        const ChildWindow* panel = installer->VersionsPanel(children);
        std::vector<ChildWindow> boxes;
        for (const ChildWindow& c : children) {
            // IsChild also accepts deeper descendants, so boxes inside the scrolling list are
            // found as well. If there is no panel, the result is empty.
            if (panel && IsChild(panel->handle, c.handle) && c.Width() >= 150 && c.Width() <= 200 &&
                c.Height() == 14) {
                boxes.push_back(c);
            }
        }
        // Sorted by top edge: index 0 is the first row and back() is always "Custom", which comes
        // last on the page.
        std::sort(boxes.begin(), boxes.end(), [](const ChildWindow& a, const ChildWindow& b) {
            return a.rect.top < b.rect.top;
        });
        return boxes;
    }

    // A control inside the versions panel by its place in the panel.
    const ChildWindow* InVersions(const std::vector<ChildWindow>& children, int x, int y, int w,
                                  int h) {
        // The pointer returned points into `children`, so it is valid only while that vector lives
        // unchanged. This is why the polling loops below look the control up again after each new
        // Children call. A negative w or h skips that size check; the folder text uses -1 for h
        // because SetText fits its height to the text.
        const ChildWindow* panel = installer->VersionsPanel(children);
        if (!panel) return nullptr;
        for (const ChildWindow& c : children) {
            if (IsChild(panel->handle, c.handle) && c.rect.left == panel->rect.left + x &&
                c.rect.top == panel->rect.top + y && (w < 0 || c.Width() == w) &&
                (h < 0 || c.Height() == h)) {
                return &c;
            }
        }
        return nullptr;
    }

    // Draws the same toolkit check box with the expected label and state in a 200 by 14 reference,
    // and expects CompareWithReference over the installer's box to give 0.
    void ExpectCheckBox(const ChildWindow& box, const std::string& label, bool checked) {
        ParkMouse();  // a hovered box has a white frame
        Reference reference({200, 14});
        bool value = checked;
        auto* control = new OvCheckBox(reference.Window(), {0, 0}, &value, label.c_str());
        reference.Show();
        EXPECT_EQ(CompareWithReference(ChildOnScreen(box), control), 0)
            << "check box \"" << label << "\" " << (checked ? "checked" : "unchecked");
    }

    // The reference takes the found button's own size and enabled state, so only the label is
    // being checked. A disabled installer button is compared with a disabled toolkit button.
    void ExpectButton(const ChildWindow* found, const std::string& label) {
        ASSERT_NE(found, nullptr) << "no button for \"" << label << "\"";
        const ChildWindow& button = *found;
        ParkMouse();  // a hovered button looks different
        Reference reference({button.Width(), button.Height()});
        auto* control = new OvSystemButton(reference.Window(), {0, 0},
                                           {button.Width(), button.Height()}, label);
        EnableWindow(control->window, button.enabled);
        reference.Show();
        EXPECT_EQ(CompareWithReference(ChildOnScreen(button), control), 0)
            << "button \"" << label << "\"";
    }

    // The visible part of a text panel (its parent clips it).
    void ExpectTextPanel(const ChildWindow& panel, int visibleHeight, const std::string& text,
                         std::uint32_t background) {
        // The reference starts 50 high, and SetText refits its height to the text, so the fitted
        // height can be checked against the installer's panel. Only the rows the parent leaves
        // visible are compared: with visibleHeight 190 and a text fitted to 250, rows 0 to 189.
        Reference reference({panel.Width(), 400});
        auto* control = new OvTextPanel(reference.Window(), {0, 0}, {panel.Width(), 50});
        control->SetBackgroundColor(OvArgb(background));
        control->SetText(text);
        reference.Show();
        RECT shown = ChildOnScreen(panel);
        shown.bottom = shown.top + std::min(visibleHeight, control->GetSize().height);
        EXPECT_EQ(panel.Height(), control->GetSize().height) << "the panel fits its text";
        EXPECT_EQ(CompareWithReference(shown, control), 0) << "text \"" << text << "\"";
    }

    // A text the window paints in the box (x, y, width, ...), compared over `height` rows.
    void ExpectPageText(int x, int y, int width, int height, const std::string& text, bool bold) {
        // x and y are in the installer's client coordinates; ToScreen turns them into the screen
        // rectangle to capture.
        PageText reference({width, height}, text, bold);
        ShowWindow(reference.window, SW_SHOWNOACTIVATE);
        Eventually([&] { return !GetUpdateRect(reference.window, nullptr, FALSE); });
        const POINT origin = installer->ToScreen(x, y);
        const RECT shown{origin.x, origin.y, origin.x + width, origin.y + height};
        EXPECT_EQ(CompareWithReference(shown, &reference), 0) << "page text \"" << text << "\"";
    }

    // yesNo and cancelLabel choose the same kind of dialog the installer shows. The exit
    // confirmation passes true and true; the "Unable to continue" and error popups pass false and
    // false.
    void ExpectPopup(HWND popup, const std::string& message, bool yesNo, bool cancelLabel) {
        ASSERT_NE(popup, nullptr);
        OvPopupDialog reference(nullptr, "Reference", message, yesNo, cancelLabel);
        // Placed at the screen's origin and raised without being activated, so it is visible for
        // the capture while the installer keeps the foreground.
        SetWindowPos(reference.window, HWND_TOP, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Eventually([&] { return !GetUpdateRect(reference.window, nullptr, FALSE); });
        const RECT shown = ClientOnScreen(popup);
        EXPECT_EQ(shown.right - shown.left, reference.GetSize().width);
        EXPECT_EQ(shown.bottom - shown.top, reference.GetSize().height);
        EXPECT_EQ(CompareWithReference(shown, &reference), 0) << "popup \"" << message << "\"";
    }

    // Clicks a popup's button (0: the first) and waits until the popup is gone.
    void AnswerPopup(HWND popup, std::size_t button) {
        // The buttons are read from the popup itself. Index 0 is the first: on "Exit Installer" 0
        // is YES, which ends the installer, and 1 is NO, which keeps the wizard, as the transition
        // test shows.
        const std::vector<ChildWindow> buttons = installer->PopupButtons(popup);
        ASSERT_GT(buttons.size(), button);
        const RECT& r = buttons[button].rect;
        // A real click at the centre of the button, in screen coordinates. It only lands there if
        // nothing covers the popup.
        ClickAtScreen({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        ASSERT_TRUE(Eventually([&] { return !IsWindow(popup); }));
        ParkMouse();
    }

    // Picks C:\<name> in the system folder browser with the keyboard: My Computer, (C:),
    // then the folder's name, then Enter.
    void ChooseFolderWithKeyboard(const std::string& name) {
        // Key presses go to the foreground window, so the browser is brought forward and the code
        // waits until it is. settle pumps for 150 ms between keys so that each expansion of the
        // tree is finished before the next key arrives.
        const HWND browser = installer->WaitForTopLevel(L"Browse for Folder", L"#32770");
        ASSERT_NE(browser, nullptr);
        SetForegroundWindow(browser);
        ASSERT_TRUE(Eventually([&] { return GetForegroundWindow() == browser; }));
        const auto settle = [] { PumpUntil([] { return false; }, std::chrono::milliseconds(150)); };
        PressKey('M');
        settle();
        for (int i = 0; i < 3; ++i) {  // expand My Computer, go to (C:), expand it
            PressKey(VK_RIGHT);
            settle();
        }
        // Virtual-key codes for letters are the uppercase ASCII letters, hence toupper. Typing the
        // name selects the matching child of C: by type-ahead, and Enter confirms it.
        for (const char c : name) PressKey(static_cast<WORD>(std::toupper(c)));
        settle();
        PressKey(VK_RETURN);
        ASSERT_TRUE(Eventually([&] { return !IsWindow(browser); }));
    }

    // The host key in the 64-bit registry view. AddHost writes here, and this is the view the
    // installer reads its folders from.
    RegistryFixture hosts64{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Adobe", KEY_WOW64_64KEY};
    // The same key in the 32-bit view. SixtyFourBitRegistryViewDecidesTheFolder puts a rival
    // folder here that must be left alone.
    RegistryFixture hosts32{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Adobe", KEY_WOW64_32KEY};
    RegistryFixture wineSettings{HKEY_CURRENT_USER,
                                 L"Software\\Wine\\AppDefaults\\QuiveraInstaller.exe"};
    // Every host folder AddHost makes lives under C:\AE, so each test begins with the same layout.
    ScratchFolder ae{L"C:\\AE"};
    std::unique_ptr<RemoteInstaller> installer;
};

// ---- start-up ------------------------------------------------------------------------

// The installer runs elevated from wherever it was downloaded: a GDI+ look-alike planted
// beside it must never be loaded (GDI+ is not among the libraries the loader protects).
TEST_F(EndToEndTest, ALookAlikeGdiplusBesideTheInstallerIsNeverLoaded) {
    // The test needs the planted gdiplus.dll to be already present in the build folder; it asserts
    // that instead of creating one.
    const std::wstring folder = BuildFolder() + L"\\planted_gdiplus";
    ASSERT_NE(GetFileAttributesW((folder + L"\\gdiplus.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    const std::wstring copy = folder + L"\\QuiveraInstaller.exe";
    ASSERT_TRUE(
        CopyFileW((BuildFolder() + L"\\QuiveraInstaller.exe").c_str(), copy.c_str(), FALSE));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The planted library is taken to leave this file when it is loaded. Deleting it first means
    // that only a load during this run can make the check below fail.
    const std::wstring mark = std::wstring(temp) + L"planted-gdiplus-loaded";
    DeleteFileW(mark.c_str());

    // Wine prefers its own GDI+ to any file; make the installer's process take a file
    // library first, as Windows does, so that a search that reaches the planted one loads it.
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"gdiplus=n,b");
    installer = std::make_unique<RemoteInstaller>(L"/UAC", copy);
    // The child copies the environment when it is created, so clearing the variable at once keeps
    // it away from every later launch.
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    ASSERT_TRUE(installer->WaitForWindow()) << "the wizard shows with the system's GDI+";
    EXPECT_EQ(installer->Page(), ShownPage::kWelcome);
    EXPECT_EQ(GetFileAttributesW(mark.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the planted library was loaded";
    ClickCancel();
    // The confirmation appears as its own top-level window. Button 0 confirms the exit, and the
    // process must end with 0.
    AnswerPopup(installer->WaitForTopLevel(L"Exit Installer"), 0);
    EXPECT_EQ(installer->WaitForExit(), 0);
    // Deleted only after the process has ended, because Windows keeps a running executable's file
    // open.
    DeleteFileW(copy.c_str());
}

struct StartCase {
    const wchar_t* arguments;
    // When false, the started process is only a launcher: it must end with 0 without a visible
    // window, and the wizard comes up in another process.
    bool showsItself;  // the marker is there: this very process shows the wizard
};

class StartTest : public EndToEndTest, public ::testing::WithParamInterface<StartCase> {};

// Only the showsItself branch can use installer->Children and the like. In the other branch the
// wizard belongs to a process this test never started, so it is found through FindWindowW and
// closed with posted messages.
TEST_P(StartTest, MarkerDecidesWhoShowsTheWizard) {
    installer = std::make_unique<RemoteInstaller>(GetParam().arguments);
    ASSERT_NE(installer->Process(), nullptr);
    if (GetParam().showsItself) {
        ASSERT_TRUE(installer->WaitForWindow());
        EXPECT_EQ(installer->Page(), ShownPage::kWelcome);
        ClickCancel();
        const HWND confirm = installer->WaitForTopLevel(L"Exit Installer");
        AnswerPopup(confirm, 0);
        EXPECT_EQ(installer->WaitForExit(), 0);
        return;
    }
    // The launcher shows nothing and ends with 0 once the shell started the second copy.
    bool launcherShowedAWindow = false;
    // Each poll walks every top-level window in z order, so a window the launcher shows even
    // briefly between two polls' exits can still be caught. The timeout is 60 seconds.
    Eventually(
        [&] {
            for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
                DWORD process = 0;
                GetWindowThreadProcessId(w, &process);
                if (process == installer->ProcessId() && IsWindowVisible(w)) {
                    launcherShowedAWindow = true;
                }
            }
            return !installer->Running();
        },
        60000);
    EXPECT_FALSE(launcherShowedAWindow);
    EXPECT_EQ(installer->WaitForExit(), 0);

    // The elevated copy is another process with the wizard.
    HWND wizard = nullptr;
    ASSERT_TRUE(Eventually([&] {
        // The toolkit's window class together with the main title. The title alone could also
        // match a window of this test program.
        wizard = FindWindowW(L"OVWINDOWNIMBREL", kMainTitle);
        return wizard && IsWindowVisible(wizard);
    }));
    DWORD copy = 0;
    GetWindowThreadProcessId(wizard, &copy);
    EXPECT_NE(copy, installer->ProcessId());
    // SYNCHRONIZE is needed for the WaitForSingleObject below, and the query right for
    // GetExitCodeProcess.
    const HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, copy);
    ASSERT_NE(process, nullptr);
    // Close it as a user would: title-bar close, then confirm.
    PostMessageW(wizard, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND confirm = nullptr;
    ASSERT_TRUE(Eventually([&] {
        confirm = FindWindowW(L"OVWINDOWNIMBREL", L"Exit Installer");
        return confirm && IsWindowVisible(confirm);
    }));
    PostMessageW(confirm, WM_CHAR, VK_RETURN, 0);  // Enter answers YES (CANCEL)
    EXPECT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
    // Starts at 1, so a GetExitCodeProcess call that fails cannot pass for the expected 0.
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(process);
}

// Which arguments count as the marker: "/uac" does not, so the check respects case, and
// "--quiet/UACx" does, so the marker may appear inside a longer argument with text before and
// after it.
INSTANTIATE_TEST_SUITE_P(CommandLines, StartTest,
                         ::testing::Values(StartCase{L"", false}, StartCase{L"/uac", false},
                                           StartCase{L"/UAC", true},
                                           StartCase{L"--quiet/UACx", true}));

// ---- the versions page for what the registry holds ----------------------------------

class VersionsPageTest : public EndToEndTest,
                         public ::testing::WithParamInterface<HostRegistryCase> {};

TEST_P(VersionsPageTest, BoxesBrowseAndPathWhereTheVersionsLeadThem) {
    // Each case fills both registry views through its prepare function and lists the labels the
    // versions page must show for them, in order.
    GetParam().prepare(hosts64, hosts32);
    Launch();
    GoToVersions();
    const std::vector<std::string>& labels = GetParam().labels;
    std::vector<ChildWindow> boxes = CheckBoxes();
    // One box per label, plus "Custom" at the foot of the list.
    ASSERT_EQ(boxes.size(), labels.size() + 1) << GetParam().what;
    // Kept apart from the later snapshots, because `panel` points into it and must stay valid
    // through the loop below.
    const std::vector<ChildWindow> atStart = installer->Children();
    const ChildWindow* panel = installer->VersionsPanel(atStart);
    for (std::size_t r = 0; r <= labels.size(); ++r) {
        const bool custom = r == labels.size();
        EXPECT_EQ(boxes[r].rect.left - panel->rect.left, 20);
        // The rows are 25 apart, starting 15 below the panel's top. With three labels, "Custom" is
        // at 15 + 75 = 90. Fixed versions start checked and "Custom" starts unchecked.
        EXPECT_EQ(boxes[r].rect.top - panel->rect.top, 15 + 25 * static_cast<int>(r));
        ExpectCheckBox(boxes[r], custom ? "Custom" : labels[r], !custom);
    }
    const int n = static_cast<int>(labels.size());
    std::vector<ChildWindow> children = installer->Children();
    // Browse and the folder text sit 20 below the "Custom" row, and the build box 2 above it. For
    // n = 3 that is y 110 and y 88.
    const ChildWindow* browse = InVersions(children, 25, 35 + 25 * n, 60, 20);
    const ChildWindow* path = InVersions(children, 90, 35 + 25 * n, 230, -1);
    const ChildWindow* build = InVersions(children, 225, 13 + 25 * n, 110, 17);
    ASSERT_TRUE(browse && path && build);
    EXPECT_FALSE(browse->visible);
    EXPECT_FALSE(path->visible);
    EXPECT_FALSE(build->visible);

    installer->Click(boxes.back());  // Custom: the three appear together
    ASSERT_TRUE(Eventually([&] {
        // Looked up again from each new snapshot, because the pointers found before this point
        // into the old `children`.
        children = installer->Children();
        browse = InVersions(children, 25, 35 + 25 * n, 60, 20);
        path = InVersions(children, 90, 35 + 25 * n, 230, -1);
        build = InVersions(children, 225, 13 + 25 * n, 110, 17);
        return browse && browse->visible && path->visible && build->visible;
    }));
    ParkMouse();
    ExpectButton(browse, "Browse");
    ExpectCheckBox(CheckBoxes().back(), "Custom", true);
}

INSTANTIATE_TEST_SUITE_P(Registry, VersionsPageTest,
                         ::testing::Values(kThreeHostVersions, kEntriesPassedOver, kNoHostKey,
                                           kCurrentReleases));

// ---- the wizard's flow with real clicks ---------------------------------------------

struct ButtonPlaces {
    // x of the left wizard button. All three wizard buttons sit at y 320 and are 30 high.
    int back;
    int next;
    // Shared by Back and Next; Cancel is always 85 wide at x 405.
    int width;
};

// Polls until Back, Next and Cancel are all found in place. Next and Cancel must be enabled, and
// Back's enabled state must equal backEnabled. For example, the welcome page gives {200, 290, 85}
// with Back disabled.
void ExpectButtons(RemoteInstaller& installer, ButtonPlaces places, bool backEnabled) {
    const bool placed = Eventually([&] {
        const std::vector<ChildWindow> children = installer.Children();
        const ChildWindow* back =
            installer.Find(children, nullptr, places.back, 320, places.width, 30);
        const ChildWindow* next =
            installer.Find(children, nullptr, places.next, 320, places.width, 30);
        const ChildWindow* cancel = installer.Find(children, nullptr, 405, 320, 85, 30);
        return back && next && cancel && back->enabled == backEnabled && next->enabled &&
               cancel->enabled;
    });
    EXPECT_TRUE(placed) << "Back at " << places.back << " and Next at " << places.next << ", "
                        << places.width << " x 30, Back " << (backEnabled ? "enabled" : "disabled");
}

TEST_F(EndToEndTest, EveryTransitionOfTheWizard) {
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    ScratchFolder custom(L"C:\\QvCustom");
    Launch();
    // The welcome page has nothing to go back to, so Back is shown disabled.
    ExpectButtons(*installer, {200, 290, 85}, false);
    ExpectPageText(170, 70, 330, 120, kWelcomeText, false);

    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kLicence));
    // The licence page's two buttons are wider and placed further left than Back and Next.
    ExpectButtons(*installer, {150, 275, 110}, true);
    {
        const std::vector<ChildWindow> children = installer->Children();
        ExpectButton(installer->Button(children, 150), "I DO NOT ACCEPT");
        ExpectButton(installer->Button(children, 275), "I ACCEPT");
    }
    ClickBack();  // I DO NOT ACCEPT
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kWelcome));
    ExpectButtons(*installer, {200, 290, 85}, false);
    {
        const std::vector<ChildWindow> children = installer->Children();
        ExpectButton(installer->Button(children, 200), "< Back");
        ExpectButton(installer->Button(children, 290), "Next >");
    }

    GoToVersions();
    ExpectButtons(*installer, {200, 290, 85}, true);
    // Back skips the licence page, so the licence has to be accepted again on the way forward.
    ClickBack();  // from the versions page straight to the welcome page
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kWelcome));
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kLicence));
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kVersions));

    // Nothing chosen: the popup, and the page stays.
    installer->Click(CheckBoxes()[0]);  // CS6 off
    ExpectCheckBox(CheckBoxes()[0], "CS6", false);
    ClickNext();
    HWND unable = installer->WaitForTopLevel(L"Unable to continue");
    ExpectPopup(unable, kUnableMessage, false, false);
    AnswerPopup(unable, 0);
    EXPECT_EQ(installer->Page(), ShownPage::kVersions);

    // "Custom" without a folder is still nothing.
    installer->Click(CheckBoxes()[1]);
    ClickNext();
    unable = installer->WaitForTopLevel(L"Unable to continue");
    ASSERT_NE(unable, nullptr);
    AnswerPopup(unable, 0);
    EXPECT_EQ(installer->Page(), ShownPage::kVersions);

    // Browse: the system's folder browser, driven with the keyboard.
    std::vector<ChildWindow> children = installer->Children();
    // With one host row, Browse is at 35 + 25 × 1 = 60 in the panel, and the folder text beside it
    // at x 90.
    const ChildWindow* browse = InVersions(children, 25, 60, 60, 20);
    ASSERT_NE(browse, nullptr);
    installer->Click(*browse);
    ChooseFolderWithKeyboard("qvcustom");
    const ChildWindow* path = nullptr;
    ASSERT_TRUE(Eventually([&] {
        children = installer->Children();
        path = InVersions(children, 90, 60, 230, -1);
        return path && path->Height() != 60;  // SetText fitted it to the folder
    }));
    // The chosen folder is shown with forward slashes and no trailing backslash, unlike the
    // folders read from the registry.
    ExpectTextPanel(*path, 60, "C:/QvCustom", 0xFF2D2D2D);

    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    ExpectButtons(*installer, {200, 290, 85}, true);
    // The summary text is the child at the summary panel's left edge, 283 wide, whose height is no
    // longer 190, since SetText has refitted it. Only "Custom" is listed because CS6 was
    // unchecked. Its background is darker than on the versions page.
    const auto expectSummary = [&] {
        const std::vector<ChildWindow> now = installer->Children();
        const ChildWindow* panel = installer->SummaryPanel(now);
        const ChildWindow* text = nullptr;
        for (const ChildWindow& c : now) {
            if (c.parent == panel->handle && c.rect.left == panel->rect.left && c.Width() == 283 &&
                c.Height() != 190) {
                text = &c;
            }
        }
        ASSERT_NE(text, nullptr);
        ExpectTextPanel(*text, 190, "Installing Quivera on:\n\nCustom: \nC:/QvCustom\n\n",
                        0xFF1E1E1E);
    };
    expectSummary();
    // Going back and forward again must rebuild the same summary, not append to it.
    ClickBack();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kVersions));
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    expectSummary();

    // Cancel before the end asks; NO keeps the wizard where it was.
    ClickCancel();
    const HWND confirm = installer->WaitForTopLevel(L"Exit Installer");
    ExpectPopup(confirm, kExitMessage, true, true);
    // Button 1 is NO; the installer must stay on the summary page.
    AnswerPopup(confirm, 1);
    EXPECT_EQ(installer->Page(), ShownPage::kSummary);

    ClickNext();  // install
    // The installing and finished pages share one ShownPage value, so the file is waited for
    // first.
    ASSERT_TRUE(Eventually([&] { return FileExists(PluginFile(custom.Path())); }));
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kInstallingOrFinished));
    children = installer->Children();
    // Once the installation is done, the button at 405 has become Finish.
    ExpectButton(installer->Button(children, 405), "Finish");
    ExpectPageText(170, 70, 330, 60, kFinishedText, false);
    EXPECT_EQ(ReadFileBytes(PluginFile(custom.Path())), Win64Module());
    EXPECT_FALSE(FolderExists(cs6 + L"\\Orvalen"));  // CS6 was unchecked

    // After the end, Finish closes without asking.
    ClickCancel();
    EXPECT_EQ(installer->WaitForExit(), 0);
    // No confirmation may have appeared before the exit.
    EXPECT_EQ(installer->FindTopLevel(L"Exit Installer"), nullptr);
}

// ---- installations ------------------------------------------------------------------

TEST_F(EndToEndTest, InstallsThe64BitBuildIntoEachChosenVersion) {
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    const std::wstring cc2015 = AddHost(L"13.5", L"CC 2015");
    // An older plug-in in CC 2015 is replaced.
    CreateDirectoryW((cc2015 + L"\\Orvalen").c_str(), nullptr);
    // 16 bytes of text, far smaller than a real build, so the size check in the wait below tells a
    // replaced file from the old one.
    WriteFileBytes(PluginFile(cc2015), "an older Quivera");
    Launch();
    GoToVersions();
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kInstallingOrFinished));
    ASSERT_TRUE(Eventually([&] {
        const std::vector<ChildWindow> children = installer->Children();
        return FileExists(PluginFile(cs6)) && ReadFileBytes(PluginFile(cc2015)).size() > 100;
    }));
    const std::vector<ChildWindow> children = installer->Children();
    ExpectButton(installer->Button(children, 405), "Finish");
    const std::vector<char> module = Win64Module();
    // Guards the comparisons below, which could otherwise pass with two empty reads.
    ASSERT_GT(module.size(), 100000u);
    for (const std::wstring& folder : {cs6, cc2015}) {
        EXPECT_EQ(ReadFileBytes(PluginFile(folder)), module);
        EXPECT_EQ(FolderEntries(folder + L"\\Orvalen"), std::vector<std::wstring>{L"Quivera.aex"});
    }
    ClickCancel();
    EXPECT_EQ(installer->WaitForExit(), 0);
}

TEST_F(EndToEndTest, SixtyFourBitRegistryViewDecidesTheFolder) {
    const std::wstring from64 = AddHost(L"13", L"CC 2014 (64)");
    // Version 13 points to different folders in the two registry views. Only the 64-bit folder may
    // receive the plug-in, and the page must show a single box beside "Custom".
    const std::wstring from32 = ae / L"CC 2014 (32)";
    CreateDirectoryW(from32.c_str(), nullptr);
    hosts32.SetString(L"After Effects\\13", L"PluginInstallPath", from32 + L"\\");
    Launch();
    GoToVersions();
    ASSERT_EQ(CheckBoxes().size(), 2u);
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    ClickNext();
    ASSERT_TRUE(Eventually([&] { return FileExists(PluginFile(from64)); }));
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kInstallingOrFinished));
    EXPECT_FALSE(FolderExists(from32 + L"\\Orvalen"));
    ClickCancel();
    EXPECT_EQ(installer->WaitForExit(), 0);
}

// ---- today's hosts ------------------------------------------------------------------

// The folder of the summary's text in the summary panel, as the window shows it.
const ChildWindow* SummaryTextOf(RemoteInstaller& installer, const std::vector<ChildWindow>& now) {
    // The same test the transition test uses: a child of the summary panel at its left edge, 283
    // wide, with a refitted height. If there is no panel, or no such child, it returns nullptr;
    // when several match, the last one wins.
    const ChildWindow* panel = installer.SummaryPanel(now);
    const ChildWindow* text = nullptr;
    for (const ChildWindow& c : now) {
        if (panel && c.parent == panel->handle && c.rect.left == panel->rect.left &&
            c.Width() == 283 && c.Height() != 190) {
            text = &c;
        }
    }
    return text;
}

// A machine with CC 2015 and After Effects 2024 to 2026, the 2026 one in a folder longer
// than MAX_PATH, and two subkeys that are no versions the wizard offers: the real wizard
// shows the four, and writes the 64-bit build byte for byte into each one left checked.
TEST_F(EndToEndTest, InstallsIntoTodaysReleasesFoundInTheRegistry) {
    const std::wstring cc2015 = AddHost(L"13.5", L"CC 2015");
    const std::wstring ae2024 = AddHost(L"24.0", L"Adobe After Effects 2024");
    const std::wstring ae2025 = AddHost(L"25.0", L"Adobe After Effects 2025");
    const std::wstring beta = AddHost(L"Beta", L"Adobe After Effects (Beta)");
    // The same version is offered as "CC" under the subkey "12" in the other tests, so leaving out
    // "12.0" shows that subkey names are matched as written.
    const std::wstring cc = AddHost(L"12.0", L"CC 12.0");
    // Created level by level in the extended-length form, as Windows needs beyond 248.
    std::wstring ae2026 = ae / L"Adobe After Effects 2026";
    CreateDirectoryW((L"\\\\?\\" + ae2026).c_str(), nullptr);
    for (const wchar_t* level : {L"Support Files", L"Plug-ins", L"Effects"}) {
        // Each level adds a name, a space and 100 characters, so three levels take the path past
        // 260, as the assertion requires.
        ae2026 += L"\\" + std::wstring(level) + L" " + std::wstring(100, L'x');
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + ae2026).c_str(), nullptr));
    }
    ASSERT_GT(ae2026.size(), 260u);
    // Only the registry entry is made here; AddHost's Plug-ins level is not added, so the
    // installer writes straight into the long folder.
    hosts64.SetString(L"After Effects\\26.0", L"PluginInstallPath", ae2026 + L"\\");

    Launch();
    GoToVersions();
    std::vector<ChildWindow> boxes = CheckBoxes();
    const char* const labels[] = {"CC 2015", "After Effects 2024", "After Effects 2025",
                                  "After Effects 2026", "Custom"};
    ASSERT_EQ(boxes.size(), std::size(labels));
    for (std::size_t r = 0; r < boxes.size(); ++r) {
        // Every found version starts checked; only "Custom", the last box, does not.
        ExpectCheckBox(boxes[r], labels[r], r + 1 < boxes.size());
    }
    installer->Click(boxes[1]);  // 2024 stays out
    ExpectCheckBox(CheckBoxes()[1], "After Effects 2024", false);

    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    const std::vector<ChildWindow> onSummary = installer->Children();
    const ChildWindow* summary = SummaryTextOf(*installer, onSummary);
    ASSERT_NE(summary, nullptr);
    // Lines follow the page's order, and 2024 is left out because it was unchecked. Each registry
    // folder keeps the trailing backslash that AddHost and the line above store with it.
    ExpectTextPanel(*summary, 190,
                    "Installing Quivera on:\n\nCC 2015: \n" + OvToUtf8(cc2015) +
                        "\\\n\nAfter Effects 2025: \n" + OvToUtf8(ae2025) +
                        "\\\n\nAfter Effects 2026: \n" + OvToUtf8(ae2026) + "\\\n\n",
                    0xFF1E1E1E);

    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kInstallingOrFinished));
    // Done means three things together: Finish is shown, the long plug-in path exists when read
    // through the extended-length prefix, and no error popup has appeared.
    ASSERT_TRUE(Eventually([&] {
        const std::vector<ChildWindow> children = installer->Children();
        const ChildWindow* finish = installer->Button(children, 405);
        return finish && FileExists(L"\\\\?\\" + PluginFile(ae2026)) &&
               !installer->FindTopLevel(L"Unexpected error");
    }));
    ExpectPageText(170, 70, 330, 60, kFinishedText, false);
    const std::vector<char> module = Win64Module();
    // The long folder is read through the extended-length form. Its plug-in path is longer than
    // plain Windows paths allow.
    for (const std::wstring& folder : {cc2015, ae2025, L"\\\\?\\" + ae2026}) {
        EXPECT_EQ(ReadFileBytes(PluginFile(folder)), module);
        EXPECT_EQ(FolderEntries(folder + L"\\Orvalen"), std::vector<std::wstring>{L"Quivera.aex"});
    }
    for (const std::wstring& untouched : {ae2024, beta, cc}) {
        EXPECT_FALSE(FolderExists(untouched + L"\\Orvalen"));
    }
    ClickCancel();
    EXPECT_EQ(installer->WaitForExit(), 0);
}

// Ten releases beside CS6: the list scrolls with the wheel inside its framed box, and
// "Custom" at its foot opens Browse in view; the chosen folder is shown in view too.
TEST_F(EndToEndTest, TenReleasesScrollInTheirBox) {
    AddHost(L"11", L"CS6");
    for (const wchar_t* version : {L"14.0", L"15.0", L"16.0", L"17.0", L"18.0", L"22.0", L"23.0",
                                   L"24.0", L"25.0", L"26.0"}) {
        AddHost(version, std::wstring(L"AE ") + version);
    }
    ScratchFolder custom(L"C:\\QvCustom");
    Launch();
    GoToVersions();
    std::vector<ChildWindow> children = installer->Children();
    // The list's framed box, 300 by 190, at (20, 10) in the panel.
    const ChildWindow* view = InVersions(children, 20, 10, 300, 190);
    ASSERT_NE(view, nullptr) << "the list's box";
    // Kept by value: the polls below replace `children`, and `view` points into it.
    const HWND list = view->handle;
    const RECT box = view->rect;
    // The bar takes the box's right 17 columns, which leaves 283 for the rows.
    const ChildWindow* bar = installer->Find(children, list, box.left + 283, box.top, 17, 190);
    ASSERT_NE(bar, nullptr) << "the scroll bar at the box's right edge";
    EXPECT_TRUE(bar->visible);
    std::vector<ChildWindow> boxes = CheckBoxes();
    ASSERT_EQ(boxes.size(), 12u);
    // boxes[0] is CS6. The installer labels version 14.0 "After Effects CC 2017".
    ExpectCheckBox(boxes[1], "After Effects CC 2017", true);
    EXPECT_GT(boxes.back().rect.top, box.bottom) << "Custom starts out of view";

    // The wheel goes to the window under the pointer, so the pointer is placed over the list
    // first.
    MoveMouse(installer->ToScreen(300, 200));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    Wheel(-6);
    // Until the smooth scrolling has come to rest at the list's end: a click on a moving
    // box could land on its neighbour.
    LONG last = -100000;
    ASSERT_TRUE(Eventually([&] {
        PumpUntil([] { return false; }, std::chrono::milliseconds(150));
        boxes = CheckBoxes();
        const LONG now = boxes.back().rect.top;
        const bool resting = now == last;
        last = now;
        // At rest, and with "Custom" ending at least 10 rows above the box's bottom edge, so the
        // click lands fully inside the box.
        return resting && boxes.back().rect.bottom <= box.bottom - 10;
    }));
    // Index 10 is the tenth release, 26.0; index 11 is "Custom".
    ExpectCheckBox(boxes[10], "After Effects 2026", true);
    installer->Click(boxes.back());  // Custom
    const ChildWindow* browse = nullptr;
    ASSERT_TRUE(Eventually([&] {
        children = installer->Children();
        browse = nullptr;
        // Browse is recognized by its 60 by 20 size, and it must lie inside the box, that is, in
        // view.
        for (const ChildWindow& c : children) {
            if (IsChild(list, c.handle) && c.visible && c.Width() == 60 && c.Height() == 20 &&
                c.rect.bottom <= box.bottom && c.rect.top >= box.top) {
                browse = &c;
            }
        }
        return browse != nullptr;
    })) << "Browse in view";
    ExpectCheckBox(CheckBoxes().back(), "Custom", true);

    installer->Click(*browse);
    ChooseFolderWithKeyboard("qvcustom");
    const ChildWindow* path = nullptr;
    ASSERT_TRUE(Eventually([&] {
        children = installer->Children();
        path = nullptr;
        for (const ChildWindow& c : children) {
            // Inside the scrolling list, the folder text is 198 wide, at 80 from the box's left
            // edge.
            if (IsChild(list, c.handle) && c.visible && c.Width() == 198 && c.Height() != 60 &&
                c.rect.left == box.left + 80 && c.rect.bottom <= box.bottom) {
                path = &c;
            }
        }
        return path != nullptr;
    })) << "the folder, fitted to its text, in view";
    ExpectTextPanel(*path, path->Height(), "C:/QvCustom", 0xFF2D2D2D);

    ClickCancel();
    AnswerPopup(installer->WaitForTopLevel(L"Exit Installer"), 0);
    EXPECT_EQ(installer->WaitForExit(), 0);
}

struct BuildCase {
    // Number of Down presses in the build box's menu before Enter.
    int menuDowns;  // 0: leave the box alone
    // The build the custom folder must receive.
    bool win64;
};

class CustomBuildTest : public EndToEndTest, public ::testing::WithParamInterface<BuildCase> {};

// The build box beside "Custom" decides which build the custom folder receives.
TEST_P(CustomBuildTest, CustomFolderGetsTheChosenBuild) {
    ScratchFolder custom(L"C:\\QvCustom");
    Launch();
    GoToVersions();
    installer->Click(CheckBoxes().back());
    std::vector<ChildWindow> children;
    const ChildWindow* build = nullptr;
    ASSERT_TRUE(Eventually([&] {
        children = installer->Children();
        // With no host rows, n is 0, so the build box is at 13 + 25 × 0 = 13.
        build = InVersions(children, 225, 13, 110, 17);
        return build && build->visible;
    }));
    // Case 0 leaves the box alone. The other cases show which entry each number of Down presses
    // reaches: 1 gives the other build, and 2 gives the 64-bit build again.
    if (GetParam().menuDowns > 0) {
        // The menu opens on the press; an entry is chosen with the keyboard.
        const RECT box = ChildOnScreen(*build);
        MoveMouse({(box.left + box.right) / 2, (box.top + box.bottom) / 2});
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        LeftDown();
        ASSERT_TRUE(Eventually([&] {
            // #32768 is the system's class for popup menus.
            const HWND menu = FindWindowW(L"#32768", nullptr);
            return menu && IsWindowVisible(menu);
        }));
        for (int i = 0; i < GetParam().menuDowns; ++i) PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        ASSERT_TRUE(Eventually([&] {
            const HWND menu = FindWindowW(L"#32768", nullptr);
            return !menu || !IsWindowVisible(menu);
        }));
        // Released only after the menu has closed, so the release cannot fall on a menu entry.
        LeftUp();
        ParkMouse();
    }
    // Uses `children` from the last poll, which is still alive; Browse is at 35 with no host rows.
    const ChildWindow* browse = InVersions(children, 25, 35, 60, 20);
    ASSERT_NE(browse, nullptr);
    installer->Click(*browse);
    ChooseFolderWithKeyboard("qvcustom");
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    ClickNext();
    ASSERT_TRUE(Eventually([&] { return FileExists(PluginFile(custom.Path())); }));
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kInstallingOrFinished));
    EXPECT_EQ(ReadFileBytes(PluginFile(custom.Path())),
              GetParam().win64 ? Win64Module() : Win32Module());
    ClickCancel();
    EXPECT_EQ(installer->WaitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, CustomBuildTest,
                         ::testing::Values(BuildCase{0, true}, BuildCase{1, false},
                                           BuildCase{2, true}));

struct FailureCase {
    const char* what;
    // When false, CS6 is the target that fails, and "Custom" is not chosen at all.
    bool custom;  // the custom folder fails rather than CS6
    // With locked, the folder exists and its old plug-in is held open; without it, the folder
    // itself is absent when the installer gets there.
    bool locked;  // its plug-in file is held open; otherwise its folder is missing
    int code;
};

class FailureTest : public EndToEndTest, public ::testing::WithParamInterface<FailureCase> {};

// CS5, CS6 and CC are installed (and Custom when it is the failing one). Earlier targets
// keep their files, later ones are not attempted, the popup gives the code, and after OK
// the installer ends.
TEST_P(FailureTest, PopupGivesTheCodeAndTheInstallerEnds) {
    const bool custom = GetParam().custom;
    const bool locked = GetParam().locked;
    const std::wstring cs5 = AddHost(L"10.0", L"CS5");
    // CS6's folder is made unless CS6 is the target that fails for lack of a folder.
    const std::wstring cs6 = AddHost(L"11", L"CS6", custom || locked);
    const std::wstring cc = AddHost(L"12", L"CC");
    ScratchFolder chosen(L"C:\\QvCustom");
    const std::wstring failing = custom ? chosen.Path() : cs6;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (locked) {
        CreateDirectoryW((failing + L"\\Orvalen").c_str(), nullptr);
        WriteFileBytes(PluginFile(failing), "in use");
        // Sharing mode 0 makes every other open of the file fail while `held` is open.
        held = CreateFileW(PluginFile(failing).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    Launch();
    GoToVersions();
    if (custom) {
        installer->Click(CheckBoxes().back());
        std::vector<ChildWindow> children;
        const ChildWindow* browse = nullptr;
        ASSERT_TRUE(Eventually([&] {
            children = installer->Children();
            // Three host rows (CS5, CS6, CC), so Browse is at 35 + 75 = 110.
            browse = InVersions(children, 25, 35 + 25 * 3, 60, 20);
            return browse && browse->visible;
        }));
        installer->Click(*browse);
        ChooseFolderWithKeyboard("qvcustom");
        // The folder disappears after it was chosen.
        if (!locked) DeleteTree(chosen.Path());
    }
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    ClickNext();
    const HWND error = installer->WaitForTopLevel(L"Unexpected error");
    ExpectPopup(error, ErrorMessage(GetParam().code), false, false);
    // CS5 comes before either failing target, so it must already hold the full build.
    EXPECT_TRUE(FileExists(PluginFile(cs5)));
    EXPECT_EQ(ReadFileBytes(PluginFile(cs5)), Win64Module());
    // CC comes after CS6 but before "Custom". So it is written when "Custom" fails, and it is not
    // attempted when CS6 fails.
    if (custom) {
        EXPECT_EQ(ReadFileBytes(PluginFile(cc)), Win64Module());
    } else {
        EXPECT_FALSE(FolderExists(cc + L"\\Orvalen"));
    }
    AnswerPopup(error, 0);
    // Even after a failure, the process ends with 0 once OK is clicked.
    EXPECT_EQ(installer->WaitForExit(), 0);
    // Closed only after the exit, so the file stayed locked for the whole installation.
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    // The failing target keeps its old content, and Orvalen holds only that one file.
    if (locked) {
        EXPECT_EQ(ReadFileBytes(PluginFile(failing)),
                  (std::vector<char>{'i', 'n', ' ', 'u', 's', 'e'}));
        EXPECT_EQ(FolderEntries(failing + L"\\Orvalen"), std::vector<std::wstring>{L"Quivera.aex"});
    }
}

// Each target has one code, whatever the cause: 54 for CS6, 94 for the custom folder.
INSTANTIATE_TEST_SUITE_P(
    Causes, FailureTest,
    ::testing::Values(FailureCase{"CS6's folder is missing", false, false, 54},
                      FailureCase{"CS6's plug-in is held open", false, true, 54},
                      FailureCase{"the custom folder was deleted", true, false, 94},
                      FailureCase{"the custom plug-in is held open", true, true, 94}));

// ---- the wheel ----------------------------------------------------------------------

TEST_F(EndToEndTest, WheelScrollsOnlyThePageWithAScrollBar) {
    // Long folders, so that the summary is surely taller than its panel.
    const std::pair<std::wstring, std::wstring> hosts[] = {
        {L"10.0", L"CS5"}, {L"10.5", L"CS5.5"}, {L"11", L"CS6"},
        {L"12", L"CC"},    {L"13", L"CC 2014"}, {L"13.5", L"CC 2015"}};
    for (const auto& [version, name] : hosts) {
        AddHost(version, L"Adobe After Effects " + name + L" (64-bit edition)");
    }
    Launch();
    // The top of the RICHEDIT50W child. It is found even while its page is hidden, and -1000 means
    // there is none.
    const auto richEditTop = [&] {
        for (const ChildWindow& c : installer->Children()) {
            if (lstrcmpiW(c.className.c_str(), L"RICHEDIT50W") == 0) return c.rect.top;
        }
        return -1000L;
    };
    // Places the pointer first, so the wheel reaches the control under it. It then waits 600 ms so
    // that smooth scrolling can move things before anything is read.
    const auto wheelOver = [&](int x, int y) {
        MoveMouse(installer->ToScreen(x, y));
        PumpUntil([] { return false; }, std::chrono::milliseconds(100));
        Wheel(-2);
        PumpUntil([] { return false; }, std::chrono::milliseconds(600));
    };
    // Read on the welcome page, before the licence page has been shown or scrolled.
    const LONG licenceTop = richEditTop();
    wheelOver(330, 150);  // welcome page: nothing to scroll
    EXPECT_EQ(richEditTop(), licenceTop);

    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kLicence));
    wheelOver(330, 150);
    // Scrolling moves the licence control itself upwards, so its top becomes smaller.
    EXPECT_TRUE(Eventually([&] { return richEditTop() < licenceTop; }));
    // Smooth scrolling may still be under way on a busy machine: take the place it comes to rest.
    LONG scrolledLicence = richEditTop();
    EXPECT_TRUE(Eventually([&] {
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        const LONG now = richEditTop();
        const bool resting = now == scrolledLicence;
        scrolledLicence = now;
        return resting;
    }));

    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kVersions));
    // The versions page is wheeled only as a step on the way; nothing is checked there.
    wheelOver(330, 150);
    ClickNext();
    ASSERT_TRUE(installer->WaitForPage(ShownPage::kSummary));
    const std::vector<ChildWindow> children = installer->Children();
    const ChildWindow* panel = installer->SummaryPanel(children);
    ASSERT_NE(panel, nullptr);
    const RECT summary = ClientOnScreen(panel->handle);
    // The panel is captured as a whole, because the summary's own control is not looked up here.
    const std::vector<std::uint32_t> before = CaptureScreen(summary);
    wheelOver(330, 200);
    EXPECT_TRUE(Eventually([&] { return CaptureScreen(summary) != before; }));
    // Compared with the licence's resting place after its own scroll: wheeling on later pages must
    // not move it any further.
    EXPECT_EQ(richEditTop(), scrolledLicence) << "the licence stays where it was";
}

}  // namespace

}  // namespace quivera
