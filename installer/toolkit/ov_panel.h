// A child window: the base of every control and of plain areas inside a window.
#pragma once

#include "installer/toolkit/ov_object.h"

namespace quivera {

class OvPanel : public OvObject {
public:
    // A visible child window of the parent's window at the position, of the size.
    OvPanel(OvObject* parent, OvPoint position, OvSize size);

    OvPoint GetPosition() override;
    void SetPosition(OvPoint position) override;
    OvSize GetSize() override;
    void SetSize(OvSize size) override;
    void SetLayout(OvLayout* layout) override;

    // Vertical offset (0 or negative) of the content of a panel with scrolledContent.
    std::int32_t scrollOffset = 0;

protected:
    // For panels that bring a window of another class (the rich-text view).
    explicit OvPanel(OvObject* parent);
};

}  // namespace quivera
