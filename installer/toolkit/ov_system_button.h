// The push button. Its click reaches the owner through eventHandler (code 2).
#pragma once

#include <string>

#include "installer/toolkit/ov_panel.h"

namespace quivera {

class OvSystemButton : public OvPanel {
public:
    OvSystemButton(OvObject* parent, OvPoint position, OvSize size, const std::string& label);

    // Does not redraw; the caller redraws.
    void SetLabel(const std::string& label) { label_ = label; }
    const std::string& Label() const { return label_; }
    bool IsHovered() const { return hover_; }
    bool IsPressed() const { return pressed_; }

    void Paint() override;
    void OnMouse(std::int32_t code) override;

    bool bold = true;
    std::int32_t fontSize = 11;  // pixels
    OvColor labelColor = OvArgb(0xFFD1D3D4);

private:
    bool hover_ = false;
    bool pressed_ = false;
    std::string label_;
};

}  // namespace quivera
