// A check box bound to a bool of its owner; toggles when the button comes up after a
// press on the box. A null bool makes it inert.
#pragma once

#include <string>

#include "installer/toolkit/ov_image.h"
#include "installer/toolkit/ov_panel_control.h"

namespace quivera {

class OvCheckBox : public OvPanelControl {
public:
    // 200 x 14 with a label (even an empty one), 14 x 14 when label is null.
    OvCheckBox(OvObject* parent, OvPoint position, bool* value, const char* label);

    const std::string& Label() const { return label_; }
    bool IsHovered() const { return hover_; }

    void Paint() override;
    void OnMouse(std::int32_t code) override;

    std::string fontName = "Verdana";
    float fontSize = 11.0f;  // pixels

private:
    bool* value_;  // not owned
    bool hover_ = false;
    std::string label_;
    OvImage picture_;
};

}  // namespace quivera
