// A view of a two-dimensional array of elements: pixel rows of an image, the noise field,
// the heat maps, the summed-area tables. The view never owns its elements.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quivera {

template <class T>
struct Plane {
    T* data = nullptr;
    std::int32_t width = 0;   // elements of one row that belong to the plane
    std::int32_t height = 0;  // rows
    std::int64_t stride = 0;  // elements from one row to the next

    T* Row(std::int32_t r) const { return data + static_cast<std::int64_t>(r) * stride; }
    T& At(std::int32_t column, std::int32_t r) const { return Row(r)[column]; }
    std::size_t Count() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
};

// A plane whose rows follow each other without a gap.
template <class T>
Plane<T> DensePlane(T* data, std::int32_t width, std::int32_t height) {
    return Plane<T>{data, width, height, width};
}

}  // namespace quivera
