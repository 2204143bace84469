// A top-level window. RunModal is also the installer's main message loop.
#pragma once

#include <string>

#include "installer/toolkit/ov_object.h"

namespace quivera {

// Style flags of OvWindow. Without kOvWindowMinimizeBox the window has a modal frame.
enum OvWindowStyle : std::int32_t {
    kOvWindowResizable = 1,   // thick frame and maximise box
    kOvWindowBorderless = 2,  // WS_POPUP alone; the other frame flags no longer matter
    kOvWindowTopmost = 4,
    kOvWindowMinimizeBox = 8,
};

class OvWindow : public OvObject {
public:
    // Created hidden; RunModal shows it. The window cannot be made smaller than created.
    OvWindow(OvObject* parent, OvPoint position, OvSize clientSize, const std::string& title,
             std::int32_t flags);

    // Ends the modal state (re-enabling and focusing the owner), then destroys the window.
    void Close() override;
    OvPoint GetPosition() override;  // top-left of the window rectangle, screen coordinates
    void SetPosition(OvPoint position) override;
    OvSize GetSize() override;  // client size
    void SetSize(OvSize size) override;

    // Asked when the user closes the window from its title bar; false keeps it open.
    virtual bool OnClose();

    // Disables the nearest ancestor window, shows this one and runs the message loop until
    // the window closes. Returns modalResult.
    std::int32_t RunModal();
    // Centres the client area on the parent's window (or the screen), kept inside the
    // nearest monitor's work area.
    void CenterOnParent();

    bool IsModal() const { return modal_; }
    OvWindow* DisabledOwner() const { return disabledOwner_; }

    std::int32_t modalResult = 0;
    // The modal loop gives no message to the system's dialog-key processing.
    bool noDialogKeys = false;

private:
    bool modal_ = false;
    OvWindow* disabledOwner_ = nullptr;  // not owned
};

}  // namespace quivera
