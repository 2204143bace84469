/*
 * Decodes an in-memory picture into a GDI+ bitmap. It copies the bytes into a global memory block,
 * wraps that block in a COM stream and builds the bitmap from the stream. The stream is kept
 * beside the bitmap, and both are released together.
 */
#include "installer/toolkit/ov_image.h"

// clang-format off
#include <windows.h>
#include <objidl.h>  // GDI+ needs the COM declarations first
#include <gdiplus.h>
// clang-format on

#include <cstring>

namespace quivera {

void OvImage::StreamRelease::operator()(IStream* stream) const {
    stream->Release();
}

void OvImage::BitmapDelete::operator()(Gdiplus::Bitmap* bitmap) const {
    delete bitmap;
}

OvImage::OvImage() = default;

OvImage::~OvImage() {
    // The bitmap goes first because it still reads from the stream.
    bitmap_.reset();
    stream_.reset();
}

bool OvImage::LoadFromMemory(const void* bytes, std::size_t count) {
    // Clearing first leaves the image empty after every early return, and a reload drops the
    // previous picture.
    bitmap_.reset();
    stream_.reset();
    if (!bytes || count == 0) return false;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, count);
    if (!block) return false;
    void* target = GlobalLock(block);
    if (!target) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(target, bytes, count);
    GlobalUnlock(block);

    IStream* stream = nullptr;
    // The stream frees the block when it is released.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        // No stream took the block, so nothing else will free it.
        GlobalFree(block);
        return false;
    }
    stream_.reset(stream);
    bitmap_.reset(new Gdiplus::Bitmap(stream));
    if (bitmap_->GetLastStatus() != Gdiplus::Ok) {
        bitmap_.reset();
        stream_.reset();
        return false;
    }
    return true;
}

OvSize OvImage::Size() const {
    if (!bitmap_) return {0, 0};
    return {static_cast<std::int32_t>(bitmap_->GetWidth()),
            static_cast<std::int32_t>(bitmap_->GetHeight())};
}

}  // namespace quivera
