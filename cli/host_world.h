// A pixel world the host owns: an ARGB buffer and the record the effect sees.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/shell/ae/ae_host.h"

namespace quivera {

class HostWorld {
public:
    // bytesPerChannel 1, 2 or 4; rowPadding extra bytes at the end of every row; every
    // byte starts as `fill`. A world the host's records cannot describe (row bytes beyond
    // 32 bits) or this process cannot address throws std::length_error; check with Bytes
    // first where the size comes from outside.
    HostWorld(A_long width, A_long height, int bytesPerChannel, A_long rowPadding = 0,
              std::uint8_t fill = 0);
    HostWorld(const HostWorld&) = delete;
    HostWorld& operator=(const HostWorld&) = delete;

    // The bytes such a world holds, or false when it cannot exist (negative sizes count
    // as 0, as in the constructor).
    static bool Bytes(A_long width, A_long height, int bytesPerChannel, A_long rowPadding,
                      std::uint64_t& bytes);

    PF_EffectWorld& World() { return world_; }
    const PF_EffectWorld& World() const { return world_; }
    A_long Width() const { return world_.width; }
    A_long Height() const { return world_.height; }
    int BytesPerChannel() const { return bytesPerChannel_; }
    int BytesPerPixel() const { return 4 * bytesPerChannel_; }
    std::uint8_t* Row(A_long y) {
        return bytes_.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(world_.rowbytes);
    }
    const std::uint8_t* Row(A_long y) const {
        return bytes_.data() +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(world_.rowbytes);
    }

    void SetOrigin(A_long x, A_long y) {
        world_.origin_x = x;
        world_.origin_y = y;
    }

private:
    int bytesPerChannel_;
    std::vector<std::uint8_t> bytes_;
    PF_EffectWorld world_{};
};

}  // namespace quivera
