// Owner of one per-frame buffer. Sizes are checked before anything is allocated, so an
// absurd frame ends in std::bad_alloc instead of a short buffer; the memory goes back on
// every way out of the frame, exceptions included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace quivera {

// Element count a * b * c, or std::bad_alloc when it is negative or does not fit in
// memory of type T.
template <class T>
std::size_t CheckedCount(std::int64_t a, std::int64_t b, std::int64_t c = 1) {
    constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::ptrdiff_t>::max();
    if (a < 0 || b < 0 || c < 0) throw std::bad_alloc();
    const std::uint64_t ua = static_cast<std::uint64_t>(a);
    const std::uint64_t ub = static_cast<std::uint64_t>(b);
    const std::uint64_t uc = static_cast<std::uint64_t>(c);
    const std::uint64_t limit = kMaxBytes / sizeof(T);
    if (ub != 0 && ua > limit / ub) throw std::bad_alloc();
    if (uc != 0 && ua * ub > limit / uc) throw std::bad_alloc();
    return static_cast<std::size_t>(ua * ub * uc);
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
