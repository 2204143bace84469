// Allocation failure inside the effect, at every allocation a frame makes: the command
// answers PF_Err_OUT_OF_MEMORY (4), the host's cue to free memory and try again, with no
// crash report; nothing leaks, no partial frame is claimed good, and the next frame
// renders as if nothing had happened.
//
// This program replaces operator new; the module, loaded beside it, allocates through it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

std::atomic<bool> gArmed{false};   // counting allocations of the module's commands
std::atomic<long> gFailAt{-1};     // this armed allocation (from 0) fails; -1: none
std::atomic<long> gArmedCount{0};  // armed allocations so far
std::atomic<long> gLive{0};        // allocations not yet freed, the whole program's

void* Allocate(std::size_t size, std::size_t alignment) {
    if (gArmed.load() && gArmedCount.fetch_add(1) == gFailAt.load()) throw std::bad_alloc();
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    ++gLive;
    return p;
}

void Free(void* p) {
    if (!p) return;
    --gLive;
    std::free(p);
}

}  // namespace

}  // namespace quivera

void* operator new(std::size_t size) {
    return quivera::Allocate(size, 0);
}
void* operator new[](std::size_t size) {
    return quivera::Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return quivera::Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return quivera::Allocate(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
    quivera::Free(p);
}
void operator delete[](void* p) noexcept {
    quivera::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    quivera::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    quivera::Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    quivera::Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    quivera::Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    quivera::Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    quivera::Free(p);
}

namespace quivera {

namespace {

PF_PluginMainFunc gRealEntry = nullptr;

// The module's entry with every allocation of the command counted.
PF_Err PF_CALLBACK ArmedEntry(A_long selector, PF_InData* in_data, PF_OutData* out_data,
                              PF_ParamList params, PF_LayerDef* output, void* extra) {
    gArmed = true;
    const PF_Err result = gRealEntry(selector, in_data, out_data, params, output, extra);
    gArmed = false;
    return result;
}

std::vector<std::uint8_t> Pixels(const HostWorld& world) {
    std::vector<std::uint8_t> bytes;
    for (A_long y = 0; y < world.Height(); ++y)
        bytes.insert(
            bytes.end(), world.Row(y),
            world.Row(y) + static_cast<std::size_t>(world.Width()) * world.BytesPerPixel());
    return bytes;
}

TEST(OutOfMemoryTest, EveryAllocationOfAFrameFailsCleanly) {
    PluginModule real;
    std::string error;
    ASSERT_TRUE(real.Load(PluginModule::DefaultPath(), error)) << error;
    gRealEntry = real.Entry();
    PluginModule armed;
    armed.Adopt(&ArmedEntry);
    {
        Host host(armed);
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
        ASSERT_EQ(host.ParamsSetup(), PF_Err_NONE);
        host.SetMaskParamIndex(host.Params().Find("Layer Mask"));
        for (auto [name, value] : {std::pair<const char*, const char*>{"Clip Bounds", "off"},
                                   {"Distortion Amount", "4"},
                                   {"Noise Pattern", "Smoke"},
                                   {"Mask Mode", "Luminance"}})
            ASSERT_TRUE(host.Params().SetFromText(name, value, error)) << error;
        HostWorld input(24, 16, 2), mask(10, 7, 2);
        for (A_long y = 0; y < 16; ++y)
            for (A_long x = 0; x < 24 * 8; ++x)
                input.Row(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
        FrameRequest request;
        request.input = &input;
        request.mask = &mask;
        request.bitDepth = 16;

        // The reference, which also starts the worker pool that lives on between frames.
        std::vector<std::uint8_t> reference;
        {
            const FrameResult r = host.RenderFrame(request);
            ASSERT_EQ(r.render, PF_Err_NONE);
            reference = Pixels(*r.output);
        }

        long failures = 0;
        for (long at = 0;; ++at) {
            SCOPED_TRACE("allocation " + std::to_string(at));
            const long live = gLive.load();
            gArmedCount = 0;
            gFailAt = at;
            testing::internal::CaptureStderr();
            {
                const FrameResult r = host.RenderFrame(request);
                gFailAt = -1;
                const PF_Err result = r.preRender != PF_Err_NONE ? r.preRender : r.render;
                if (gArmedCount.load() <= at) {  // the frame made fewer allocations: done
                    testing::internal::GetCapturedStderr();
                    EXPECT_EQ(result, PF_Err_NONE);
                    break;
                }
                ++failures;
                EXPECT_EQ(result, PF_Err_OUT_OF_MEMORY);
                if (result == PF_Err_NONE) {
                    EXPECT_EQ(Pixels(*r.output), reference);
                }
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no crash report";
            EXPECT_EQ(gLive.load(), live) << "everything allocated is freed again";
            // The next frame is whole.
            const FrameResult next = host.RenderFrame(request);
            ASSERT_EQ(next.render, PF_Err_NONE);
            ASSERT_EQ(Pixels(*next.output), reference);
            if (HasFailure()) break;
        }
        RecordProperty("allocation_points", static_cast<int>(failures));
        EXPECT_GT(failures, 10);
        EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
    }
    gRealEntry = nullptr;
}

}  // namespace

}  // namespace quivera
