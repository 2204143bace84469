// What the OpenFX tests and our OpenFX render tool share: parameters set from text as
// quivera-render takes them, pictures from image files in an OpenFX depth, and rendered
// OpenFX pictures as the compositing host's pixel worlds, for byte comparisons.
#pragma once

#include <memory>
#include <string>

#include "cli/host_world.h"
#include "cli/image.h"
#include "tests/ofx/ofx_test_host.h"

namespace quivera::ofx_test {

// Sets a parameter by its display name from text in quivera-render's form: a number for
// sliders and angles, x,y for the point (pixels of the layer from its top-left corner,
// turned into canonical coordinates of the layer `layer` with pixel aspect `par`), on or
// off for check boxes, a choice name or its number from 1 for popups.
bool SetParamText(TestHost& host, Effect* instance, const std::string& displayName,
                  const std::string& text, const RectD& layer, double par, std::string& error);

// A picture of an image file's pixels in an OpenFX depth (bytes per channel 1, 2 or 4):
// 8-bit and 16-bit files keep their values at their own depth, integer files become
// value / 255 or / 65535 in float, float files stay as they are.
std::shared_ptr<Picture> PictureFromImage(const Image& image, int bytesPerChannel);

// The picture as a premultiplied one, channel by channel as the test expects an OpenFX
// host to hold it: c * a / max rounded to nearest for integers, c * a in float.
std::shared_ptr<Picture> Premultiplied(const Picture& picture);

// An OpenFX output (RGBA rows top-down, 16 bits from 0 to 65535) as the compositing
// host's world of the same pixels (ARGB, 16 bits from 0 to 32768), with its origin.
std::unique_ptr<HostWorld> WorldFromPicture(const Picture& picture, int originX, int originY);

}  // namespace quivera::ofx_test
