#include "host_world.h"

#include <algorithm>

HostWorld::HostWorld(A_long width, A_long height, int bytesPerChannel, A_long rowPadding)
    : bytesPerChannel_(bytesPerChannel) {
    width = std::max<A_long>(width, 0);
    height = std::max<A_long>(height, 0);
    world_.width = width;
    world_.height = height;
    world_.rowbytes = width * 4 * bytesPerChannel + std::max<A_long>(rowPadding, 0);
    // One spare byte so that even an empty world has a valid pointer.
    bytes_.assign(static_cast<std::size_t>(world_.rowbytes) * static_cast<std::size_t>(height) + 1,
                  0);
    world_.data = bytes_.data();
    world_.extent_hint = PF_LRect{0, 0, width, height};
    world_.pix_aspect_ratio = PF_RationalScale{1, 1};
}
