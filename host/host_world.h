// A pixel world the host owns: a zero-filled ARGB buffer and the record the effect sees.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/ae_host.h"

class HostWorld {
public:
    // bytesPerChannel 1, 2 or 4; rowPadding extra bytes at the end of every row.
    HostWorld(A_long width, A_long height, int bytesPerChannel, A_long rowPadding = 0);
    HostWorld(const HostWorld&) = delete;
    HostWorld& operator=(const HostWorld&) = delete;

    PF_EffectWorld& World() { return world_; }
    const PF_EffectWorld& World() const { return world_; }
    A_long Width() const { return world_.width; }
    A_long Height() const { return world_.height; }
    int BytesPerChannel() const { return bytesPerChannel_; }
    int BytesPerPixel() const { return 4 * bytesPerChannel_; }
    std::uint8_t* Row(A_long y) {
        return bytes_.data() + static_cast<std::size_t>(y) * world_.rowbytes;
    }
    const std::uint8_t* Row(A_long y) const {
        return bytes_.data() + static_cast<std::size_t>(y) * world_.rowbytes;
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
