// Sizes computed from outside data (file headers, the host's rectangles, the effect's
// answers, the command line): always in 64 bits and checked, and only then turned into a
// size_t, which is 32 bits wide on 32-bit Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace quivera {

// a * b * ... of non-negative factors; false when a factor is negative or the product
// does not fit in 63 bits.
inline bool CheckedProduct(std::initializer_list<std::int64_t> factors, std::uint64_t& product) {
    constexpr std::uint64_t kMax =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t p = 1;
    for (const std::int64_t f : factors) {
        if (f < 0) return false;
        const auto u = static_cast<std::uint64_t>(f);
        if (u != 0 && p > kMax / u) return false;
        p *= u;
    }
    product = p;
    return true;
}

// The same product as a byte count this process can address (at most PTRDIFF_MAX).
inline bool CheckedBytes(std::initializer_list<std::int64_t> factors, std::size_t& bytes) {
    std::uint64_t product = 0;
    if (!CheckedProduct(factors, product) ||
        product > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        return false;
    bytes = static_cast<std::size_t>(product);
    return true;
}

// a + b of non-negative values, checked the same way.
inline bool CheckedSum(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
    constexpr std::uint64_t kMax =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (a > kMax || b > kMax - a) return false;
    sum = a + b;
    return true;
}

}  // namespace quivera
