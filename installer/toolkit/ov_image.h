// One decoded picture (a GDI+ bitmap), or nothing.
#pragma once

#include <cstddef>
#include <memory>

#include "installer/toolkit/ov_types.h"

namespace Gdiplus {
class Bitmap;
}
struct IStream;

namespace quivera {

class OvImage {
public:
    OvImage();
    ~OvImage();
    OvImage(const OvImage&) = delete;
    OvImage& operator=(const OvImage&) = delete;

    // Decodes a picture (PNG, BMP, ...) from memory. On any failure the image holds nothing.
    bool LoadFromMemory(const void* bytes, std::size_t count);

    bool IsEmpty() const { return bitmap_ == nullptr; }
    OvSize Size() const;
    Gdiplus::Bitmap* GdiplusBitmap() const { return bitmap_.get(); }

private:
    struct StreamRelease {
        void operator()(IStream* stream) const;
    };
    struct BitmapDelete {
        void operator()(Gdiplus::Bitmap* bitmap) const;
    };
    // GDI+ reads the stream for the bitmap's whole life, so the stream outlives it.
    std::unique_ptr<IStream, StreamRelease> stream_;
    std::unique_ptr<Gdiplus::Bitmap, BitmapDelete> bitmap_;
};

}  // namespace quivera
