// The installation from the summary page to its end, in this process: the worker writes
// this program's own RCDATA 300 and 400 (the real plug-in builds) into the targets'
// Orvalen folders; failures stop it with their error codes.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "installer/app/install_plan.h"
#include "installer/toolkit/ov_check_box.h"
#include "installer/toolkit/ov_system_button.h"
#include "installer/toolkit/ov_text.h"
#include "installer/toolkit/ov_text_panel.h"
#include "tests/installer/app/installer_window_fixture.h"
#include "tests/installer/app/popup_watcher.h"
#include "tests/support/message_box_watcher.h"

namespace quivera {

namespace {

std::wstring PluginFile(const std::wstring& folder) {
    return folder + L"\\Orvalen\\Quivera.aex";
}

// Holds the worker inside its first write until the test lets it go.
std::atomic<bool> gWriting{false};
std::atomic<bool> gMayWrite{false};

// What HeldWriter writes with once let go.
FileWriter gThenWriter = &WriteFile;

BOOL WINAPI HeldWriter(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
    gWriting = true;
    WaitUntil([] { return gMayWrite.load(); }, 60s);
    return gThenWriter(file, data, size, written, nullptr);
}

class InstallationTest : public InstallerWindowTest {
protected:
    InstallationTest() { gThenWriter = &WriteFile; }

    // From the summary page to the end of the installation. The worker is held in its
    // first write while the installing page is checked: a short installation could
    // otherwise end, and close the window after an error, before the checks.
    void Install() {
        ASSERT_EQ(ui->page, kSummaryPage);
        gWriting = false;
        gMayWrite = false;
        ui->payloadWriter = &HeldWriter;
        Command(kNextCommand);
        ASSERT_TRUE(WaitUntil([] { return gWriting.load(); }));
        EXPECT_EQ(ui->page, kInstallingPage);
        EXPECT_FALSE(Enabled(ui->backButton));
        EXPECT_FALSE(Enabled(ui->nextButton));
        EXPECT_TRUE(Enabled(ui->cancelButton));
        EXPECT_TRUE(ui->progressTimer.IsRunning());
        gMayWrite = true;
    }

    void ChooseCustomFolder(const std::wstring& folder) {
        Click(BoxLabelled(ui->versionsPanel, "Custom"),
              [&] { return ui->targetChecked[kCustomTarget]; });
        // What the folder chooser stores (the chooser itself is driven end to end).
        ui->targetPath[kCustomTarget] = OvToUtf8(folder);
        ui->customPathText->SetText(OvToUtf8(folder));
    }
};

TEST_F(InstallationTest, WritesThe64BitBuildIntoEveryChosenVersion) {
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    const std::wstring cc2015 = AddHost(L"13.5", L"CC 2015");
    Build();
    GoToSummary();
    Install();
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    EXPECT_EQ(ui->cancelButton->Label(), "Finish");
    EXPECT_FALSE(ui->failed);
    EXPECT_FALSE(ui->progressTimer.IsRunning());
    EXPECT_EQ(ui->currentStep, 7);  // CC 2015 came last
    for (const std::wstring& folder : {cs6, cc2015}) {
        EXPECT_EQ(ReadFileBytes(PluginFile(folder)), ResourceBytes(400));
        EXPECT_EQ(FolderEntries(folder + L"\\Orvalen"), std::vector<std::wstring>{L"Quivera.aex"});
    }
}

TEST_F(InstallationTest, ReplacesAnInstalledPlugin) {
    const std::wstring cc = AddHost(L"12", L"CC");
    CreateDirectoryW((cc + L"\\Orvalen").c_str(), nullptr);
    WriteFileBytes(PluginFile(cc), "an older Quivera");
    Build();
    GoToSummary();
    Install();
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    EXPECT_EQ(ReadFileBytes(PluginFile(cc)), ResourceBytes(400));
}

struct CustomBuildCase {
    int customBuild;
    int payload;
};

class CustomBuildTest : public InstallationTest,
                        public ::testing::WithParamInterface<CustomBuildCase> {};

TEST_P(CustomBuildTest, CustomFolderGetsTheChosenBuild) {
    Build();
    GoToVersions();
    ChooseCustomFolder(disk.Path());
    ui->customBuild = GetParam().customBuild;
    Command(kNextCommand);
    Install();
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    EXPECT_EQ(ReadFileBytes(PluginFile(disk.Path())), ResourceBytes(GetParam().payload));
}

INSTANTIATE_TEST_SUITE_P(Builds, CustomBuildTest,
                         ::testing::Values(CustomBuildCase{0, 300}, CustomBuildCase{1, 400}));

// A folder chosen for "Custom" counts only while the box is checked.
TEST_F(InstallationTest, UncheckedCustomFolderIsLeftAlone) {
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    const std::wstring custom = disk / L"Custom";
    CreateDirectoryW(custom.c_str(), nullptr);
    Build();
    GoToVersions();
    ChooseCustomFolder(custom);
    Click(BoxLabelled(ui->versionsPanel, "Custom"),
          [&] { return !ui->targetChecked[kCustomTarget]; });
    Command(kNextCommand);
    Install();
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    EXPECT_TRUE(FileExists(PluginFile(cs6)));
    EXPECT_FALSE(FolderExists(custom + L"\\Orvalen"));
}

struct FailureCase {
    const char* what;
    int failing;  // the target that cannot be written: 4 (CS6) or 8 (Custom)
    bool locked;  // its plug-in file is held open; otherwise its folder is missing
    int code;
};

class FailureTest : public InstallationTest, public ::testing::WithParamInterface<FailureCase> {};

// CS5, CS6, CC and Custom are chosen; one of them fails. Targets before it keep their
// files, targets after it are not attempted, the popup names the failing target, and the
// window closes after OK.
TEST_P(FailureTest, StopsAtTheFailingTargetWithItsCode) {
    const int failing = GetParam().failing;
    const std::wstring cs5 = AddHost(L"10.0", L"CS5");
    const std::wstring cs6 = AddHost(L"11", L"CS6", failing != 4 || GetParam().locked);
    const std::wstring cc = AddHost(L"12", L"CC");
    const std::wstring custom = disk / (failing == 8 && !GetParam().locked ? L"gone" : L"Custom");
    if (failing != 8 || GetParam().locked) CreateDirectoryW(custom.c_str(), nullptr);
    const std::wstring failingFolder = failing == 4 ? cs6 : custom;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (GetParam().locked) {
        CreateDirectoryW((failingFolder + L"\\Orvalen").c_str(), nullptr);
        WriteFileBytes(PluginFile(failingFolder), "in use");
        held = CreateFileW(PluginFile(failingFolder).c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    Build();
    GoToVersions();
    ChooseCustomFolder(custom);
    Command(kNextCommand);
    const HWND window = ui->window;
    PopupWatcher ok(L"Unexpected error", 0);
    Install();
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    ASSERT_EQ(ok.Count(), 1u);
    EXPECT_EQ(ok.Seen()[0].message,
              "An error occurred while installing Quivera.\nPlease contact support.\nError code:" +
                  std::to_string(GetParam().code));
    EXPECT_EQ(ui->errorCode, GetParam().code);
    EXPECT_TRUE(ui->failed);
    EXPECT_EQ(ui->currentStep, failing);

    const std::vector<std::pair<int, std::wstring>> targets = {
        {2, cs5}, {4, cs6}, {5, cc}, {8, custom}};
    for (const auto& [index, folder] : targets) {
        SCOPED_TRACE("target " + std::to_string(index));
        if (index < failing) {
            EXPECT_EQ(ReadFileBytes(PluginFile(folder)), ResourceBytes(400));
        } else if (index > failing) {
            EXPECT_FALSE(FolderExists(folder + L"\\Orvalen"));
        } else if (GetParam().locked) {
            EXPECT_EQ(ReadFileBytes(PluginFile(folder)),
                      (std::vector<char>{'i', 'n', ' ', 'u', 's', 'e'}));
            EXPECT_EQ(FolderEntries(folder + L"\\Orvalen"),
                      std::vector<std::wstring>{L"Quivera.aex"});
        } else {
            EXPECT_FALSE(FolderExists(folder));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailureTest,
    ::testing::Values(FailureCase{"CS6's folder is missing", 4, false, 54},
                      FailureCase{"CS6's plug-in is held open", 4, true, 54},
                      FailureCase{"the custom folder is missing", 8, false, 94},
                      FailureCase{"the custom plug-in is held open", 8, true, 94}));

// Records which target each write belongs to.
InstallerUI* gRecorded = nullptr;
std::vector<int> gStepsWritten;

BOOL WINAPI RecordingWriter(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED) {
    gStepsWritten.push_back(gRecorded->currentStep);
    return WriteFile(file, data, size, written, nullptr);
}

// Releases of 14.0 and later receive the 64-bit build after the fixed versions and
// before the custom folder, in the order of the page; an unchecked one is left alone.
TEST_F(InstallationTest, ReleasesFollowTheFixedVersionsAndPrecedeCustom) {
    const std::wstring cc2015 = AddHost(L"13.5", L"CC 2015");
    const std::wstring ae2026 = AddHost(L"26.0", L"AE 2026");
    const std::wstring ae2024 = AddHost(L"24.0", L"AE 2024");
    const std::wstring ae2025 = AddHost(L"25.0", L"AE 2025");
    const std::wstring custom = disk / L"Custom";
    CreateDirectoryW(custom.c_str(), nullptr);
    Build();
    GoToVersions();
    Click(BoxLabelled(ui->versionsPanel, "After Effects 2024"),
          [&] { return !ui->versionTargets[0].checked; });
    ChooseCustomFolder(custom);
    Command(kNextCommand);
    EXPECT_EQ(ui->summaryText->Text(), "Installing Quivera on:\n\nCC 2015: \n" + OvToUtf8(cc2015) +
                                           "\\\n\nAfter Effects 2025: \n" + OvToUtf8(ae2025) +
                                           "\\\n\nAfter Effects 2026: \n" + OvToUtf8(ae2026) +
                                           "\\\n\nCustom: \n" + OvToUtf8(custom) + "\n\n");
    gRecorded = ui.get();
    gStepsWritten.clear();
    gThenWriter = &RecordingWriter;
    Install();
    ASSERT_TRUE(PumpUntil([&] { return ui->page == kFinishedPage; }));
    // CC 2015, then 2025 and 2026 (releases 1 and 2), then Custom.
    EXPECT_EQ(gStepsWritten,
              (std::vector<int>{7, kFirstVersionStep + 1, kFirstVersionStep + 2, kCustomTarget}));
    for (const std::wstring& folder : {cc2015, ae2025, ae2026}) {
        EXPECT_EQ(ReadFileBytes(PluginFile(folder)), ResourceBytes(400));
    }
    EXPECT_EQ(ReadFileBytes(PluginFile(custom)), ResourceBytes(400));
    EXPECT_FALSE(FolderExists(ae2024 + L"\\Orvalen"));
}

struct ReleaseFailureCase {
    const char* what;
    int failing;  // position among CC 2015, 2024, 2025, Custom
    bool locked;  // its plug-in file is held open; otherwise its folder is missing
    int code;
    int step;
};

class ReleaseFailureTest : public InstallationTest,
                           public ::testing::WithParamInterface<ReleaseFailureCase> {};

// A release that cannot be written stops the installation with its own code; the targets
// before it keep their files and the ones after it are not attempted.
TEST_P(ReleaseFailureTest, StopsWithTheReleasesCode) {
    const ReleaseFailureCase& c = GetParam();
    const std::wstring folders[] = {
        AddHost(L"13.5", L"CC 2015"), AddHost(L"24.0", L"AE 2024", c.failing != 1 || c.locked),
        AddHost(L"25.0", L"AE 2025", c.failing != 2 || c.locked), disk / L"Custom"};
    if (c.failing != 3 || c.locked) CreateDirectoryW(folders[3].c_str(), nullptr);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.locked) {
        CreateDirectoryW((folders[c.failing] + L"\\Orvalen").c_str(), nullptr);
        WriteFileBytes(PluginFile(folders[c.failing]), "in use");
        held = CreateFileW(PluginFile(folders[c.failing]).c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    Build();
    GoToVersions();
    ChooseCustomFolder(folders[3]);
    Command(kNextCommand);
    const HWND window = ui->window;
    PopupWatcher ok(L"Unexpected error", 0);
    Install();
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(window); }));
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    ASSERT_EQ(ok.Count(), 1u);
    EXPECT_EQ(ok.Seen()[0].message,
              "An error occurred while installing Quivera.\nPlease contact support.\nError code:" +
                  std::to_string(c.code));
    EXPECT_EQ(ui->errorCode, c.code);
    EXPECT_EQ(ui->currentStep, c.step);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("target " + std::to_string(i));
        if (i < c.failing) {
            EXPECT_EQ(ReadFileBytes(PluginFile(folders[i])), ResourceBytes(400));
        } else if (i > c.failing) {
            EXPECT_FALSE(FolderExists(folders[i] + L"\\Orvalen"));
        } else if (c.locked) {
            EXPECT_EQ(ReadFileBytes(PluginFile(folders[i])),
                      (std::vector<char>{'i', 'n', ' ', 'u', 's', 'e'}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReleaseFailureTest,
    ::testing::Values(
        ReleaseFailureCase{"2024's folder is missing", 1, false, 244, kFirstVersionStep},
        ReleaseFailureCase{"2025's plug-in is held open", 2, true, 254, kFirstVersionStep + 1},
        ReleaseFailureCase{"the custom folder after them is missing", 3, false, 94, 8}));

// A confirmed Cancel while the worker writes a file: the window closes at once, the file
// being written is finished (never left partial), nothing after it is attempted, and the
// worker no longer touches the window.
TEST_F(InstallationTest, CancelInMidFileFinishesThatFileOnly) {
    const std::wstring cs5 = AddHost(L"10.0", L"CS5");
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    const std::wstring cc = AddHost(L"12", L"CC");
    Build();
    GoToSummary();
    gWriting = false;
    gMayWrite = false;
    ui->payloadWriter = &HeldWriter;
    const HWND window = ui->window;
    Command(kNextCommand);
    ASSERT_TRUE(WaitUntil([] { return gWriting.load(); }));
    EXPECT_EQ(ui->currentStep, 2);

    PopupWatcher yes(L"Exit Installer", 0);
    Command(kCancelCommand);
    ASSERT_EQ(yes.Count(), 1u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(ui->done);
    // Nothing has reached the plug-in file yet: it appears only when complete.
    EXPECT_FALSE(FileExists(PluginFile(cs5)));

    gMayWrite = true;
    ui.reset();  // waits for the worker
    EXPECT_EQ(ReadFileBytes(PluginFile(cs5)), ResourceBytes(400));
    EXPECT_EQ(FolderEntries(cs5 + L"\\Orvalen"), std::vector<std::wstring>{L"Quivera.aex"});
    EXPECT_FALSE(FolderExists(cs6 + L"\\Orvalen"));
    EXPECT_FALSE(FolderExists(cc + L"\\Orvalen"));
}

BOOL WINAPI CrashingWriter(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) {
    *static_cast<volatile int*>(nullptr) = 1;
    return FALSE;
}

// A crash on the worker is reported by the crash guard; the window stays on the
// installing page, and Cancel still closes it (the window does not wait forever for a
// worker that is gone).
TEST_F(InstallationTest, CrashOnTheWorkerLeavesTheWindowUsable) {
    const std::wstring cs6 = AddHost(L"11", L"CS6");
    Build();
    GoToSummary();
    ui->payloadWriter = &CrashingWriter;
    MessageBoxWatcher crashBox(L"Debug");
    Command(kNextCommand);
    const std::vector<std::wstring> reports = crashBox.WaitFor(1, std::chrono::seconds(60));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(L"Nimbrel has encountered an unrecoverable error."),
              std::wstring::npos);
    // The message ends with the dump's path; the dump is this test's to remove.
    const std::wstring dump = reports[0].substr(reports[0].find_last_of(L'\n') + 1);
    EXPECT_TRUE(FileExists(dump)) << "the crash dump";
    DeleteFileW(dump.c_str());
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(ui->page, kInstallingPage);
    EXPECT_FALSE(ui->done);
    EXPECT_FALSE(FileExists(PluginFile(cs6)));

    const HWND window = ui->window;
    PopupWatcher yes(L"Exit Installer", 0);
    Command(kCancelCommand);
    EXPECT_EQ(yes.Count(), 1u);
    EXPECT_FALSE(IsWindow(window));
    ui.reset();  // returns: the worker's thread object is gone
}

}  // namespace

}  // namespace quivera
