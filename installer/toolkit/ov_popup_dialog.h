// A modal message popup with "OK", or "YES"/"NO" (optionally "YES (CANCEL)"/"NO").
//
//   OvPopupDialog popup(mainWindow, "Exit Installer", "Are you sure?", true, true);
//   const bool yes = popup.RunModal() == 0;
//
// RunModal returns 0 for the first button or Enter, 1 for the second button, Escape or
// the title-bar close box. A popup is a child of its parent and is destroyed right after
// RunModal, before its parent.
#pragma once

#include <string>

#include "installer/toolkit/ov_window.h"

namespace quivera {

class OvSystemButton;

class OvPopupDialog : public OvWindow {
public:
    OvPopupDialog(OvObject* parent, const std::string& title, const std::string& message,
                  bool yesNo, bool cancelLabel);

    const std::string& Message() const { return message_; }
    OvSystemButton* FirstButton() const { return first_; }
    OvSystemButton* SecondButton() const { return second_; }  // null without yes-no

    void Paint() override;
    bool OnChar(std::int32_t character) override;

private:
    void OnButton(std::int32_t code);

    std::string message_;
    OvSystemButton* first_ = nullptr;   // owned by the object tree
    OvSystemButton* second_ = nullptr;  // owned by the object tree
};

}  // namespace quivera
