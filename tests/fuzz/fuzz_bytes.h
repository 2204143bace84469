// Reads a fuzz input as a stream of small values; past the end every read gives 0, so
// that every input, however short, describes a whole case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quivera {

class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t U16() {
        const std::uint16_t low = U8();
        return static_cast<std::uint16_t>(low | U8() << 8);
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | std::uint32_t{U16()} << 16;
    }
    std::int32_t I32() {
        const std::uint32_t u = U32();
        std::int32_t v;
        std::memcpy(&v, &u, sizeof v);
        return v;
    }
    // A value from 0 to count - 1.
    std::uint32_t Below(std::uint32_t count) { return count ? U8() % count : 0; }

    // What has not been read yet.
    const std::uint8_t* Rest() const { return data_ + at_; }
    std::size_t RestSize() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace quivera
