// Pixels between an OpenFX host's images and the renderer's views.
//
// An OpenFX image is RGBA (or alpha only), its rows run bottom-up from the first row of
// its bounds, `rowBytes` apart (negative for a host that keeps rows top-down), and its
// bounds are in pixels of the frame being rendered. The renderer works on ARGB views
// whose rows run top-down, as the compositing host hands them over. These functions copy
// between the two, with the conversions the two hosts' conventions need:
//
//   16 bits  OpenFX holds 0 to 65535, the compositing host's worlds 0 to 32768:
//            in:  w = (f * 32768 + 32767) / 65535   (so 65535 -> 32768)
//            out: f = (w * 65535 + 16384) / 32768   (the nearest; 32768 -> 65535)
//            the conversions quivera-render applies to 16-bit files, so both hosts
//            write the same 16-bit values. Every world value survives out and back in;
//            the way in keeps 32769 of the 65536 values, as the compositing host does.
//   alpha    the effect works on straight (unpremultiplied) colour, as the compositing
//            host's worlds hold it. A premultiplied image is unpremultiplied on the way in
//            and the output premultiplied on the way out, in the host's own channel
//            scale and with integer arithmetic for 8 and 16 bits:
//              unpremultiply  c' = min(max, (c * max + a / 2) / a), 0 where a = 0
//              premultiply    c' = (c * a + max / 2) / max       (max = 255 or 65535)
//            float: c' = c / a (0 where a <= 0) and c' = c * a, in single precision.
//            A premultiplied 8-bit colour survives the round trip exactly.
//   masks    an alpha-only image becomes grey ARGB: alpha and all three colours take the
//            alpha value, so both the alpha and the luminance mask modes read it.
#pragma once

#include <cstdint>
#include <vector>

#include "effect/ofx/ofx_api.h"
#include "effect/render/image_view.h"

namespace quivera::ofx {

enum class Premultiplication { Straight, Premultiplied, Opaque };

// A host image as its properties describe it.
struct HostImage {
    void* data = nullptr;
    RectI bounds{0, 0, 0, 0};
    int rowBytes = 0;
    int bytesPerChannel = 1;  // 1, 2 or 4 (float)
    int components = 4;       // 4 (RGBA) or 1 (alpha)
    Premultiplication premultiplication = Premultiplication::Straight;
};

// A top-down ARGB image the renderer reads or writes, with its owner.
struct ArgbImage {
    std::vector<std::uint8_t> bytes;
    ImageView view;
};

// A rectangle that holds no pixel.
bool IsEmpty(const RectI& r);
RectI Intersection(const RectI& a, const RectI& b);

// True when the image's description lets every pixel of its bounds be addressed: data
// present, a supported depth and component count, and rows at least a row of pixels
// apart, both in range of the platform's addresses.
bool IsAddressable(const HostImage& image);

// The pixels of `area` (pixels of the frame) as a top-down ARGB image of its size: what
// `source` holds there, converted as above; transparent black where `source` has no
// pixel. Throws std::bad_alloc when the area is too large for memory.
ArgbImage ImportArea(const HostImage& source, const RectI& area);

// Writes the pixels of `window` into `destination` (both in pixels of the frame): those
// that `rendered` (an ARGB image covering `renderedArea`) holds, converted as above, and
// transparent black for the rest. Pixels outside the window or the destination's bounds
// are left alone.
void ExportArea(const ImageView& rendered, const RectI& renderedArea, const HostImage& destination,
                const RectI& window);

}  // namespace quivera::ofx
