// Owner of one per-frame buffer: the memory goes back on every way out of the frame,
// exceptions included.
//
// Sizes are counted before anything is allocated. A frame whose buffers cannot even be
// counted in this process's address space is no frame the renderer takes: RenderHaze
// refuses it up front (FrameFitsAddressSpace), so every count its passes make fits, and
// the only exception a buffer throws is std::bad_alloc from a real allocation failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace quivera {

// The element count a * b * c into `count`, when none is negative and that many elements
// of type T fit in memory; false otherwise, and `count` is left alone.
template <class T>
bool ElementCount(std::int64_t a, std::int64_t b, std::int64_t c, std::size_t& count) {
    constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::ptrdiff_t>::max();
    if (a < 0 || b < 0 || c < 0) return false;
    const std::uint64_t ua = static_cast<std::uint64_t>(a);
    const std::uint64_t ub = static_cast<std::uint64_t>(b);
    const std::uint64_t uc = static_cast<std::uint64_t>(c);
    const std::uint64_t limit = kMaxBytes / sizeof(T);
    if (ub != 0 && ua > limit / ub) return false;
    if (uc != 0 && ua * ub > limit / uc) return false;
    count = static_cast<std::size_t>(ua * ub * uc);
    return true;
}

// The element count a * b * c of a buffer whose size is known to count (see above). One
// that does not would be a mistake in the renderer, not a lack of memory: it ends in
// std::length_error, which the crash guard reports as the fault it is.
template <class T>
std::size_t CheckedCount(std::int64_t a, std::int64_t b, std::int64_t c = 1) {
    std::size_t count = 0;
    if (!ElementCount<T>(a, b, c, count)) throw std::length_error("frame buffer size");
    return count;
}

template <class T>
class FrameBuffer {
public:
    FrameBuffer() = default;

    // Uninitialised: for buffers whose every element is written before it is read.
    explicit FrameBuffer(std::size_t count) : data_(Allocate(count)), size_(count) {}

    T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t index) const { return data_[index]; }

    void reset() {
        data_.reset();
        size_ = 0;
    }

private:
    // Cache-line aligned, so that bands never share a line at their first element and
    // vector code may later load whole lines.
    static constexpr std::align_val_t kAlignment{64};

    struct Free {
        void operator()(T* p) const { ::operator delete(p, kAlignment); }
    };

    static T* Allocate(std::size_t count) {
        if (count == 0) return nullptr;
        return static_cast<T*>(::operator new(count * sizeof(T), kAlignment));
    }

    std::unique_ptr<T[], Free> data_;
    std::size_t size_ = 0;
};

}  // namespace quivera
