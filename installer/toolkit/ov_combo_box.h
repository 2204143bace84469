// A closed combo box bound to an int of its owner; a press opens a menu of its items.
// A null int makes it inert.
#pragma once

#include <string>
#include <vector>

#include "installer/toolkit/ov_image.h"
#include "installer/toolkit/ov_panel_control.h"

namespace quivera {

struct OvComboItem {
    std::int32_t value = 0;
    std::string label;
};

class OvComboBox : public OvPanelControl {
public:
    // items: "label|label|..." or "value/label|...", e.g. "32-bit|64-bit". A bound int not
    // smaller than the number of items is reset to 0. The box is 110 x 17.
    OvComboBox(OvObject* parent, OvPoint position, const std::string& items, std::int32_t* value);

    static std::vector<OvComboItem> ParseItems(const std::string& items);

    const std::vector<OvComboItem>& Items() const { return items_; }
    // The label of the first item whose value is the bound int; empty when none matches.
    std::string ShownLabel() const;
    bool IsHovered() const { return hover_; }

    void Paint() override;
    void OnMouse(std::int32_t code) override;

private:
    void ChooseFromMenu();

    bool hover_ = false;
    std::int32_t* value_;  // not owned
    OvImage picture_;
    std::vector<OvComboItem> items_;
};

}  // namespace quivera
