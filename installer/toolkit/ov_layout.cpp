/*
 * Sizes and places a row or column of items in two passes. PreferredSize sums the item lengths
 * along the direction and takes the largest breadth across it. Apply shares the difference between
 * the given size and that preference among the expanding items, then places each item after the
 * previous one, starting at origin. Nested layouts get their slot's position as origin and are
 * applied recursively with the slot's size.
 */
#include "installer/toolkit/ov_layout.h"

#include <algorithm>

#include "installer/toolkit/ov_object.h"

namespace quivera {

OvLayout::OvLayout(bool isVertical) : vertical(isVertical) {}

OvLayout::~OvLayout() = default;

void OvLayout::AddObject(OvObject* object, bool expand) {
    Item item;
    item.kind = kObject;
    item.expand = expand;
    item.object = object;
    items_.push_back(std::move(item));
}

void OvLayout::AddLayout(OvLayout* nested, bool expand) {
    Item item;
    item.kind = kLayout;
    item.expand = expand;
    item.nested.reset(nested);
    items_.push_back(std::move(item));
}

void OvLayout::AddSpace(std::int32_t pixels, bool expand) {
    Item item;
    item.kind = kSpace;
    item.expand = expand;
    item.length = pixels;
    items_.push_back(std::move(item));
}

void OvLayout::AddStretch() {
    Item item;
    item.kind = kStretch;
    item.expand = true;
    items_.push_back(std::move(item));
}

OvSize OvLayout::ItemSize(const Item& item) const {
    switch (item.kind) {
        case kObject:
            return item.object->GetSize();
        case kLayout:
            return item.nested->PreferredSize();
        case kSpace:
            return vertical ? OvSize{0, item.length} : OvSize{item.length, 0};
        case kStretch:
            break;
    }
    return {0, 0};
}

OvSize OvLayout::PreferredSize() const {
    OvSize preferred;
    for (const Item& item : items_) {
        const OvSize s = ItemSize(item);
        if (vertical) {
            preferred.width = std::max(preferred.width, s.width);
            preferred.height += s.height;
        } else {
            preferred.width += s.width;
            preferred.height = std::max(preferred.height, s.height);
        }
    }
    // minimumSize only raises the result: a column of 40 x 20 and 60 x 10 with minimum 0 x 50
    // prefers 60 x 50.
    preferred.width = std::max(preferred.width, minimumSize.width);
    preferred.height = std::max(preferred.height, minimumSize.height);
    return preferred;
}

void OvLayout::Apply(OvSize size) {
    OvPoint position = origin;
    const OvSize preferred = PreferredSize();
    std::int32_t free = vertical ? size.height - preferred.height : size.width - preferred.width;
    auto expanding = static_cast<std::int32_t>(
        std::count_if(items_.begin(), items_.end(), [](const Item& item) { return item.expand; }));

    for (Item& item : items_) {
        OvSize s = ItemSize(item);
        // Example: at width 300 with preferred 200 and two expanding items, each gets 50. With
        // free 101 the first gets 50 and the last 51; with free -5, -2 and -3. expanding is at
        // least 1 here because this item counts itself.
        if (item.expand) {
            // Truncates toward zero, also for a negative free space; the last expanding
            // item receives the remainder.
            const std::int32_t share = free / expanding;
            (vertical ? s.height : s.width) += share;
            free -= share;
            --expanding;
        }
        (vertical ? s.width : s.height) = vertical ? size.width : size.height;

        // Objects are moved and resized to their slot, and spaces and stretches only take up room.
        // The position then advances by the slot's final length, expansion included.
        if (item.kind == kObject) {
            item.object->SetPosition(position);
            item.object->SetSize(s);
        } else if (item.kind == kLayout) {
            item.nested->origin = position;
            item.nested->Apply(s);
        }
        (vertical ? position.y : position.x) += vertical ? s.height : s.width;
    }
}

}  // namespace quivera
