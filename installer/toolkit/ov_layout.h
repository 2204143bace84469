// A row or a column of objects, nested layouts, fixed spaces and stretches.
//
// The free space along the layout's direction (which may be negative) is shared among
// the expanding items; the last expanding item receives the remainder. Across the
// direction every item takes the full size.
#pragma once

#include <memory>
#include <vector>

#include "installer/toolkit/ov_types.h"

namespace quivera {

class OvObject;

class OvLayout {
public:
    explicit OvLayout(bool vertical);
    ~OvLayout();
    OvLayout(const OvLayout&) = delete;
    OvLayout& operator=(const OvLayout&) = delete;

    void AddObject(OvObject* object, bool expand = false);  // not owned
    void AddLayout(OvLayout* nested, bool expand = false);  // owned from now on
    void AddSpace(std::int32_t pixels, bool expand = false);
    void AddStretch();  // an expanding item of no size of its own

    OvSize PreferredSize() const;
    void Apply(OvSize size);

    bool vertical = false;
    OvPoint origin;      // where the first item goes; set by the parent layout when nested
    OvSize minimumSize;  // lower bound of the preferred size

private:
    enum Kind { kObject = 0, kLayout = 1, kSpace = 2, kStretch = 3 };
    struct Item {
        Kind kind = kSpace;
        bool expand = false;
        OvObject* object = nullptr;
        std::unique_ptr<OvLayout> nested;
        std::int32_t length = 0;
    };
    OvSize ItemSize(const Item& item) const;

    std::vector<Item> items_;
};

}  // namespace quivera
