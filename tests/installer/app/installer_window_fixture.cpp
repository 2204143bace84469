/*
 * Helpers read a toolkit object's place, size, enabled and visible state, and collect its check
 * boxes. The fixture methods build the installer window, register host versions and drive the
 * window either by handing commands straight to its handler or by real mouse clicks. Build must
 * run before Command, Click, GoToVersions or GoToSummary, because they all go through `ui`.
 * TearDown destroys the window before the next test builds its own.
 */
#include "tests/installer/app/installer_window_fixture.h"

#include "installer/toolkit/ov_check_box.h"

namespace quivera {

Placement PlacementOf(OvObject* object) {
    return {object->GetPosition(), object->GetSize()};
}

bool operator==(const Placement& a, const Placement& b) {
    return a.position == b.position && a.size == b.size;
}

std::ostream& operator<<(std::ostream& out, const Placement& p) {
    return out << "(" << p.position.x << ", " << p.position.y << ") " << p.size.width << " x "
               << p.size.height;
}

bool Enabled(OvObject* object) {
    return IsWindowEnabled(object->window) != FALSE;
}
bool Showing(OvObject* object) {
    return IsWindowVisible(object->window) != FALSE;
}

std::vector<OvCheckBox*> CheckBoxes(OvObject* panel) {
    std::vector<OvCheckBox*> boxes;
    // Depth-first and pre-order: a child that is a box comes before any boxes nested inside it,
    // and each child's subtree is finished before its next sibling.
    for (OvObject* child : panel->Children()) {
        if (auto* box = dynamic_cast<OvCheckBox*>(child)) boxes.push_back(box);
        for (OvCheckBox* inner : CheckBoxes(child)) boxes.push_back(inner);
    }
    return boxes;
}

// With duplicate labels the first box in CheckBoxes' depth-first order wins; null when no label
// matches.
OvCheckBox* BoxLabelled(OvObject* panel, const std::string& label) {
    for (OvCheckBox* box : CheckBoxes(panel)) {
        if (box->Label() == label) return box;
    }
    return nullptr;
}

void InstallerWindowTest::TearDown() {
    // Resetting `ui` destroys the window, so no window from this test outlives it.
    ui.reset();
    ParkMouse();
}

std::wstring InstallerWindowTest::AddHost(const std::wstring& version, const std::wstring& name,
                                          bool createFolder) {
    // For name L"Host" the folder is disk\Host\Plug-ins. The parent folder is created first
    // because CreateDirectoryW makes one level only.
    const std::wstring folder = disk / (name + L"\\Plug-ins");
    if (createFolder) {
        CreateDirectoryW((disk / name).c_str(), nullptr);
        CreateDirectoryW(folder.c_str(), nullptr);
    }
    // Only the 64-bit view gets the entry; hosts32 is left as the test set it.
    hosts64.SetString(L"After Effects\\" + version, L"PluginInstallPath", folder + L"\\");
    return folder;
}

void InstallerWindowTest::Build() {
    ui = std::make_unique<InstallerUI>();
    ui->Show(true);
    ParkMouse();
    // The first window on a fresh display may not take the foreground at once; keyboard
    // and wheel input go to the foreground window, so insist.
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (GetForegroundWindow() != ui->window) SetForegroundWindow(ui->window);
            // GetUpdateRect returning false means no region is waiting to be painted, so the
            // window is drawn as well as shown.
            return IsWindowVisible(ui->window) && !GetUpdateRect(ui->window, nullptr, FALSE) &&
                   GetForegroundWindow() == ui->window;
        },
        std::chrono::seconds(60)));
}

void PressAndRelease() {
    // Two clicks in quick succession on one spot would make a double-click.
    static std::chrono::steady_clock::time_point lastClick;
    // With a 500 ms double-click time the spacing is 600 ms, and the wait gives up after 1.6 s.
    const auto spacing = std::chrono::milliseconds(GetDoubleClickTime() + 100);
    PumpUntil([&] { return std::chrono::steady_clock::now() - lastClick > spacing; }, spacing + 1s);
    LeftDown();
    LeftUp();
    lastClick = std::chrono::steady_clock::now();
}

void InstallerWindowTest::Command(WizardCommand command) {
    // The handler reads lastCommandId, so it must be set before the simulated button release.
    ui->lastCommandId = command;
    ui->OnWizardCommand(kOvLeftUp);
    // Pumps for a fixed 20 ms so that messages posted by the handler are dispatched before the
    // test looks.
    PumpUntil([] { return false; }, 20ms);
}

void InstallerWindowTest::Click(OvObject* control, const std::function<bool()>& until) {
    ASSERT_NE(control, nullptr);
    MoveMouse(CenterOf(control));
    // The press waits until the control reports the pointer over it, so the click lands on a
    // control that already tracks the pointer.
    ASSERT_TRUE(PumpUntil([&] { return control->IsHovering(); }));
    PressAndRelease();
    ASSERT_TRUE(PumpUntil(until));
}

void InstallerWindowTest::GoToVersions() {
    // Two Next commands from the starting page must reach the versions page, otherwise the assert
    // fails.
    Command(kNextCommand);
    Command(kNextCommand);
    ASSERT_EQ(ui->page, kVersionsPage);
}

void InstallerWindowTest::GoToSummary() {
    GoToVersions();
    Command(kNextCommand);
    ASSERT_EQ(ui->page, kSummaryPage);
}

}  // namespace quivera
