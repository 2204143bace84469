// A fixture for tests of the installer's main window in this process: host versions in
// both registry views of HKEY_LOCAL_MACHINE (removed again afterwards), their plug-in
// folders in a scratch folder, and the window shown on the virtual display.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "installer/app/installer_ui.h"
#include "tests/installer/app/installer_test_support.h"
#include "tests/installer/toolkit_test_support.h"

namespace quivera {

class OvCheckBox;

struct Placement {
    OvPoint position;
    OvSize size;
};
Placement PlacementOf(OvObject* object);
bool operator==(const Placement& a, const Placement& b);
std::ostream& operator<<(std::ostream& out, const Placement& p);

bool Enabled(OvObject* object);
// Shown on screen: its own window and every parent's are visible.
bool Showing(OvObject* object);
// Every check box inside the panel, at any depth, in creation order.
std::vector<OvCheckBox*> CheckBoxes(OvObject* panel);
// A left click where the pointer is, never taken for the second half of a double-click.
void PressAndRelease();
OvCheckBox* BoxLabelled(OvObject* panel, const std::string& label);

class InstallerWindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // A host version in the 64-bit view; its plug-in folder lies in the scratch folder and
    // exists unless createFolder is false. Returns the folder (without the trailing
    // backslash the registry value has).
    std::wstring AddHost(const std::wstring& version, const std::wstring& name,
                         bool createFolder = true);
    void Build();
    // A completed click on a wizard button, as its handler receives it.
    void Command(WizardCommand command);
    // A real click in the middle of a control; returns once `until` holds.
    void Click(OvObject* control, const std::function<bool()>& until);
    void GoToVersions();
    void GoToSummary();

    RegistryFixture hosts64{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Adobe", KEY_WOW64_64KEY};
    RegistryFixture hosts32{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Adobe", KEY_WOW64_32KEY};
    ScratchFolder disk;
    std::unique_ptr<InstallerUI> ui;
};

}  // namespace quivera
