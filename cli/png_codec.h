// A small PNG reader and writer of our own for the Windows builds of quivera-render
// (the native build reads and writes through OpenImageIO). It reads every
// non-interlaced PNG (grey, grey + alpha, RGB, RGBA, palette; 1 to 16 bits) and writes
// RGBA at 8 or 16 bits. Files are untrusted input: every size and offset is checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/image.h"
#include "cli/memory_limit.h"

namespace quivera {

// A picture whose decoding would need more than `maxBytes` (inflated rows and the
// picture) is refused from its header; the inflated rows then grow with the data.
bool DecodePng(const std::uint8_t* data, std::size_t size, Image& image, std::string& error,
               std::uint64_t maxBytes = kDefaultMaxMemory);
// image.bits must be 8 or 16.
bool EncodePng(const Image& image, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace quivera
