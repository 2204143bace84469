// Images as files hold them, and the one rule that carries their values into the host's
// pixel worlds and back.
//
// 16-bit worlds hold 0 to 32768 (the host's range), 16-bit files 0 to 65535:
//   file -> world: w = (f * 32768 + 32767) / 65535   (rounded to nearest, integer)
//   world -> file: f = (min(w, 32768) * 65535 + 16384) / 32768
// 8-bit values pass unchanged between 8-bit files and worlds; between 8 and 16 bits they
// scale by 32768 / 255 or 255 / 65535, rounded to nearest. Float worlds hold value / 255
// or value / 65535 of integer files and float files unchanged; float is written clamped
// to 0..1 and rounded where a format holds integers only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/host_world.h"

namespace quivera {

struct Image {
    A_long width = 0;
    A_long height = 0;
    int bits = 8;             // 8 or 16 (integer samples) or 32 (float samples)
    std::vector<float> rgba;  // width * height * 4 samples, red, green, blue, alpha;
                              // integers stored exactly for 8 and 16 bits
};

// The image as a world of the given depth (bytes per channel 1, 2 or 4).
std::unique_ptr<HostWorld> WorldFromImage(const Image& image, int bytesPerChannel);
// Nearest-neighbour reduction by the host's downsample factors (num / den <= 1 each).
std::unique_ptr<HostWorld> Downsample(const HostWorld& world, PF_RationalScale x,
                                      PF_RationalScale y);

// A world's pixels as an image of `bits` (8, 16 or 32) for writing.
Image ImageFromWorld(const HostWorld& world, int bits);

}  // namespace quivera
