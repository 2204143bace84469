// Static wrapped text whose height follows the text.
#pragma once

#include <string>

#include "installer/toolkit/ov_panel.h"

namespace quivera {

class OvTextPanel : public OvPanel {
public:
    OvTextPanel(OvObject* parent, OvPoint position, OvSize size);

    // Keeps the width and fits the height to the text laid out 20 pixels narrower.
    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }

    void Paint() override;

private:
    std::string text_;
};

}  // namespace quivera
