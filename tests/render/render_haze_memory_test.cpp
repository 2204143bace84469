// Allocation failure at every per-frame buffer: RenderHaze leaves with std::bad_alloc
// and no buffer of the frame stays allocated. The frame buffers are the only aligned
// allocations of this program, so replacing the aligned operator new counts them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/render_haze.h"
#include "tests/render/test_image.h"

namespace quivera {

namespace {

// Number of aligned blocks handed out and not yet deleted; every run must bring it back to 0.
std::atomic<int> gLive{0};
// Aligned allocation attempts since the last reset, the attempt made to fail included.
std::atomic<int> gAllocations{0};
// Zero-based index of the attempt to fail; -1 matches none, since the counter starts at 0 and only
// rises.
std::atomic<int> gFailAt{-1};

// Rounds the size up to a multiple of the alignment, which std::aligned_alloc requires: 100 bytes
// at alignment 64 become 128.
void* AlignedAllocate(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
#ifdef _WIN32
    return _aligned_malloc(rounded, align);
#else
    return std::aligned_alloc(align, rounded);
#endif
}

void AlignedFree(void* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

}  // namespace quivera

void* operator new(std::size_t size, std::align_val_t alignment) {
    // The post-increment compares the count from before this attempt, so gFailAt 0 fails the first
    // allocation; a failed attempt never raises gLive.
    if (quivera::gAllocations++ == quivera::gFailAt.load()) throw std::bad_alloc();
    void* p = quivera::AlignedAllocate(size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    ++quivera::gLive;
    return p;
}

// Memory from _aligned_malloc must go back through _aligned_free, hence the shared helper; null is
// skipped so gLive is not lowered for it.
void operator delete(void* p, std::align_val_t) noexcept {
    if (p == nullptr) return;
    --quivera::gLive;
    quivera::AlignedFree(p);
}

// Forwards so that both delete forms keep gLive in step.
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept {
    operator delete(p, alignment);
}

namespace quivera {

namespace {

template <class Depth>
void RenderBusiestFrame() {
    TestImage<Depth> input(40, 30), mask(40, 30), output(48, 36);
    input.Fill(Depth::Truncate(Depth::kFullScale), 1, 2, 3);
    mask.Fill(Depth::Truncate(Depth::kFullScale), 1, 2, 3);
    RenderSettings s = DefaultSettings();
    s.noisePattern = kPatternSmoke;  // slope and warp fields
    s.clipBounds = false;            // prepared input and mask
    s.heatBias = 0;
    FrameContext frame;
    frame.input = input.view();
    frame.output = output.view();
    frame.bytes_per_channel = Depth::kBytesPerChannel;
    RenderHaze<Depth>(frame, s, mask.view(), 0.25f);
}

template <class Depth>
class RenderHazeMemoryTest : public testing::Test {};
using Depths = testing::Types<Depth8, Depth16, DepthFloat>;
TYPED_TEST_SUITE(RenderHazeMemoryTest, Depths);

TYPED_TEST(RenderHazeMemoryTest, EveryFailedAllocationFreesTheFramesBuffers) {
    // A clean run first counts one frame's aligned allocations and must free them all.
    gAllocations = 0;
    RenderBusiestFrame<TypeParam>();
    const int allocations = gAllocations.load();
    EXPECT_GE(allocations, 10);
    EXPECT_EQ(gLive.load(), 0);
    // Each index fails in turn on a fresh run counted from 0; gFailAt is reset before the leak
    // check so later allocations succeed.
    for (int k = 0; k < allocations; ++k) {
        gAllocations = 0;
        gFailAt = k;
        EXPECT_THROW(RenderBusiestFrame<TypeParam>(), std::bad_alloc) << "allocation " << k;
        gFailAt = -1;
        EXPECT_EQ(gLive.load(), 0) << "allocation " << k;
    }
}

}  // namespace

}  // namespace quivera
