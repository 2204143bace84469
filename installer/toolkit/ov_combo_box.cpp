/*
 * Shows one item of a label list as a closed drop-down bound to the owner's int. A left press
 * opens a popup menu of all items and writes the chosen item's value back between before- and
 * after-change notifications. The constructor parses the list once from a '|'-separated string
 * whose entries may carry explicit integer values. ShownLabel maps the bound int back to a label
 * by value, not by position.
 */
#include "installer/toolkit/ov_combo_box.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "installer/toolkit/ov_painter.h"
#include "installer/toolkit/ov_text.h"
#include "kOvComboBoxPng.h"

namespace quivera {

namespace {

// Like the C library's atoi (leading blanks, optional sign, leading digits, 0 without
// digits), but saturating instead of overflowing.
std::int32_t LeadingInteger(const std::string& text) {
    // The magnitude is capped at 2^31 while digits accumulate, so long inputs still fit in 64
    // bits. For example, "-99999999999" gives -2147483648, and "99999999999" is capped again to
    // 2147483647.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit) magnitude = kLimit;
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

OvComboBox::OvComboBox(OvObject* parent, OvPoint position, const std::string& items,
                       std::int32_t* value)
    : OvPanelControl(parent, position, {110, 17}), value_(value), items_(ParseItems(items)) {
    picture_.LoadFromMemory(kOvComboBoxPng, kOvComboBoxPngSize);
    // Only values at or above the item count are reset. A negative value stays as it is, and with
    // explicit values the reset 0 may match no item and show an empty label.
    if (value_ && *value_ >= static_cast<std::int32_t>(items_.size())) *value_ = 0;
}

std::vector<OvComboItem> OvComboBox::ParseItems(const std::string& items) {
    std::vector<OvComboItem> parsed;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = items.find('|', start);
        // With no '|' left, substr with npos takes the rest of the string, so the last item is
        // always added. An empty string gives one empty item with value 0, and "a||b" gives three
        // items.
        const std::string item = items.substr(start, end == std::string::npos ? end : end - start);
        OvComboItem entry;
        const std::size_t slash = item.find('/');
        if (slash == std::string::npos) {
            // Without a slash the value is the item's position: "32-bit|64-bit" gives 0 and 1, and
            // in "5/Five|Six" the second item gets 1.
            entry.value = static_cast<std::int32_t>(parsed.size());
            entry.label = item;
        } else {
            entry.value = LeadingInteger(item.substr(0, slash));
            entry.label = item.substr(slash + 1);
        }
        parsed.push_back(entry);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parsed;
}

std::string OvComboBox::ShownLabel() const {
    // An unbound box shows the item whose value is 0, if there is one; with duplicate values the
    // first match wins.
    const std::int32_t selected = value_ ? *value_ : 0;
    for (const OvComboItem& item : items_) {
        if (item.value == selected) return item.label;
    }
    return {};
}

void OvComboBox::Paint() {
    OvPainter painter(this);
    const OvSize size = GetSize();
    painter.DrawImage(picture_, {0, 0}, size);
    if (hover_) {
        painter.SetFill(OvColor{});
        painter.SetPen(1.0f, OvArgb(0xFFFFFFFF));
        painter.DrawRect(0, 0, size.width, size.height);
    }
    painter.SetFont(10.0f, "Tahoma", kOvFontBold);
    painter.SetTextColor(value_ ? OvArgb(0xFF000000) : OvArgb(0xFF4B4B4B));
    // The label stays in the field, left of the arrow button.
    painter.SetClip(1, 1, size.width - 21, size.height - 4);
    // The text is centred in a width 16 less than the box and 2 pixels down, and the clip above
    // cuts it 21 pixels from the right edge.
    painter.DrawText(ShownLabel(), 0, 2, size.width - 16, size.height - 4, kOvTextCenter);
}

void OvComboBox::OnMouse(std::int32_t code) {
    if (!value_) return;
    switch (code) {
        case kOvLeftDown:
            ChooseFromMenu();
            break;
        case kOvMouseEnter:
        case kOvMouseLeave:
            hover_ = code == kOvMouseEnter;
            Redraw();
            break;
        default:
            break;
    }
}

void OvComboBox::ChooseFromMenu() {
    HMENU menu = CreatePopupMenu();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const UINT flags = MF_STRING | (items_[i].value == *value_ ? MF_CHECKED : MF_UNCHECKED);
        // Command ids are index + 1 because TrackPopupMenuEx with TPM_RETURNCMD returns 0 when the
        // menu is dismissed. Every item whose value equals the bound int is checked.
        AppendMenuW(menu, flags, i + 1, OvToUtf16(items_[i].label).c_str());
    }
    RECT box = {};
    GetWindowRect(window, &box);
    // The menu opens at the box's top-left corner in screen coordinates and returns only after a
    // choice or a dismissal.
    const int chosen = static_cast<int>(TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, box.left, box.top, window, nullptr));
    DestroyMenu(menu);
    if (chosen <= 0 || chosen > static_cast<int>(items_.size())) return;
    // Choosing the entry that is already selected still notifies.
    NotifyChange(kOvBeforeChange);
    *value_ = items_[static_cast<std::size_t>(chosen - 1)].value;
    NotifyChange(kOvAfterChange);
    Redraw();
}

}  // namespace quivera
