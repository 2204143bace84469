// Frames in flight at once through one loaded module, as the host's Multi-Frame Rendering
// sends them: each frame renders the bytes it renders alone, and a module that does not
// declare threaded rendering is entered by one thread at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/frame_threads.h"
#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

std::vector<std::uint8_t> Pixels(const HostWorld& world) {
    std::vector<std::uint8_t> bytes;
    for (A_long y = 0; y < world.Height(); ++y)
        bytes.insert(
            bytes.end(), world.Row(y),
            world.Row(y) + static_cast<std::size_t>(world.Width()) * world.BytesPerPixel());
    return bytes;
}

// A layer whose every byte differs from its neighbours'.
std::unique_ptr<HostWorld> Layer(A_long width, A_long height, int bytesPerChannel, int seed) {
    auto world = std::make_unique<HostWorld>(width, height, bytesPerChannel);
    for (A_long y = 0; y < height; ++y) {
        std::uint8_t* row = world->Row(y);
        for (A_long x = 0; x < width * 4 * bytesPerChannel; ++x)
            row[x] = static_cast<std::uint8_t>(x * 13 + y * 7 + seed);
        if (bytesPerChannel == 4) {  // floats in 0..1, not whatever the bytes spell
            for (A_long i = 0; i < width * 4; ++i) {
                const float v = static_cast<float>((i * 37 + y * 11 + seed) % 101) / 100.0f;
                std::memcpy(row + 4 * i, &v, 4);
            }
        }
    }
    return world;
}

struct FrameCase {
    A_long width, height;
    int bits;
    A_long time;
    bool mask;
    PF_RationalScale downsample;
};

// Frames that differ in everything a frame has: size, depth, time (the distortion is
// animated, so the output grows by a different amount), mask and downsampling.
const FrameCase kFrames[] = {
    {48, 32, 8, 0, false, {1, 1}},  {40, 30, 16, 6, true, {1, 1}},  {64, 20, 32, 12, false, {1, 2}},
    {33, 47, 8, 18, true, {1, 1}},  {48, 32, 16, 24, true, {1, 4}}, {20, 64, 32, 30, true, {1, 1}},
    {56, 40, 8, 36, false, {1, 1}}, {48, 32, 8, 42, true, {1, 2}},
};

class HostFramesTest : public SetUpEffectTest {
protected:
    void SetUp() override {
        SetUpEffectTest::SetUp();
        Set("Clip Bounds", "off");
        Set("Noise Pattern", "Smoke");
        Set("Mask Mode", "Luminance");
        Set("Distortion Amount", "1@0,12@2");
        int seed = 0;
        for (const FrameCase& c : kFrames) {
            inputs_.push_back(Layer(c.width, c.height, c.bits / 8, seed++));
            masks_.push_back(Layer(c.width / 2 + 3, c.height / 2 + 5, c.bits / 8, seed++));
            FrameRequest request;
            request.input = inputs_.back().get();
            request.mask = c.mask ? masks_.back().get() : nullptr;
            request.bitDepth = c.bits;
            request.time = c.time;
            request.timeStep = 1;
            request.timeScale = 24;
            request.downsampleX = request.downsampleY = c.downsample;
            requests_.push_back(request);
        }
        for (const FrameRequest& request : requests_) {
            const FrameResult r = host().RenderFrame(request);
            ASSERT_EQ(r.render, PF_Err_NONE);
            alone_.push_back(Pixels(*r.output));
        }
    }

    std::vector<std::unique_ptr<HostWorld>> inputs_, masks_;
    std::vector<FrameRequest> requests_;
    std::vector<std::vector<std::uint8_t>> alone_;  // each frame rendered by itself
};

TEST_F(HostFramesTest, FramesInFlightTogetherRenderWhatTheyRenderAlone) {
    // The 64-bit module declares threaded rendering, so these frames really overlap there;
    // the 32-bit one is entered one frame at a time.
    EXPECT_EQ(host().RendersThreaded(), sizeof(void*) == 8);
    // Every frame twice over on four threads at once.
    std::vector<std::future<void>> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.push_back(std::async(std::launch::async, [&, t] {
            for (std::size_t i = t; i < 2 * requests_.size(); i += 4) {
                const std::size_t k = i % requests_.size();
                HostFrame frame(host(), requests_[k]);
                frame.PreRender();
                ASSERT_TRUE(frame.ReadyToRender());
                frame.Render();
                ASSERT_EQ(frame.Result().render, PF_Err_NONE);
                if (Pixels(*frame.Result().output) != alone_[k]) ++mismatches;
            }
        }));
    }
    for (auto& thread : threads) thread.get();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(HostFramesTest, PreRenderAndRenderOfAFrameMayComeFromDifferentThreads) {
    // Pre-render here in order, render on a crew of threads, as quivera-render --jobs does.
    FrameThreads crew(3);
    std::vector<std::unique_ptr<HostFrame>> frames;
    std::vector<std::future<void>> rendered;
    for (const FrameRequest& request : requests_) {
        frames.push_back(std::make_unique<HostFrame>(host(), request));
        HostFrame& frame = *frames.back();
        frame.PreRender();
        ASSERT_TRUE(frame.ReadyToRender());
        rendered.push_back(crew.Post([&frame] { frame.Render(); }));
    }
    for (std::size_t k = 0; k < frames.size(); ++k) {
        rendered[k].get();
        ASSERT_EQ(frames[k]->Result().render, PF_Err_NONE);
        EXPECT_EQ(Pixels(*frames[k]->Result().output), alone_[k]) << "frame " << k;
    }
}

// A module of our own that declares threaded rendering or not, and counts the threads
// inside smart render. Until two have been inside at once, each smart render waits a
// moment for another to join it.
struct CountingModule {
    bool threaded = false;
    std::chrono::milliseconds partnerWait{0};
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int mostInside = 0;
};
CountingModule* gCounting = nullptr;

PF_Err PF_CALLBACK CountingEntry(A_long selector, PF_InData*, PF_OutData* out, PF_ParamList,
                                 PF_LayerDef*, void*) {
    CountingModule& m = *gCounting;
    if (selector == PF_Cmd_GLOBAL_SETUP)
        out->out_flags2 = m.threaded ? PF_OutFlag2_SUPPORTS_THREADED_RENDERING : 0;
    if (selector != PF_Cmd_SMART_RENDER) return PF_Err_NONE;
    std::unique_lock<std::mutex> hold(m.lock);
    ++m.inside;
    m.mostInside = std::max(m.mostInside, m.inside);
    m.changed.notify_all();
    m.changed.wait_for(hold, m.partnerWait, [&] { return m.mostInside > 1; });
    --m.inside;
    return PF_Err_NONE;
}

struct EntryCase {
    bool threaded;
    int mostInside;  // threads inside smart render at once, at most
};

TEST(HostThreadingTest, OnlyAModuleThatDeclaresThreadedRenderingIsEnteredByManyThreads) {
    for (const EntryCase c : {EntryCase{false, 1}, EntryCase{true, 4}}) {
        SCOPED_TRACE(c.threaded ? "threaded" : "not threaded");
        CountingModule counting;
        counting.threaded = c.threaded;
        // Threaded, every render waits for a partner, which a host that serialised would
        // never send: the wait would run out and the count stay at one.
        counting.partnerWait = std::chrono::milliseconds(c.threaded ? 10000 : 50);
        gCounting = &counting;
        PluginModule module;
        module.Adopt(&CountingEntry);
        Host host(module);
        ASSERT_EQ(host.GlobalSetup(), PF_Err_NONE);
        EXPECT_EQ(host.RendersThreaded(), c.threaded);
        HostWorld input(8, 8, 1);
        FrameRequest request;
        request.input = &input;
        std::vector<std::future<FrameResult>> frames;
        for (int t = 0; t < 4; ++t)
            frames.push_back(
                std::async(std::launch::async, [&] { return host.RenderFrame(request); }));
        for (auto& frame : frames) EXPECT_EQ(frame.get().render, PF_Err_NONE);
        if (c.threaded)
            EXPECT_GE(counting.mostInside, 2);
        else
            EXPECT_EQ(counting.mostInside, 1);
        EXPECT_LE(counting.mostInside, c.mostInside);
        EXPECT_EQ(host.GlobalSetdown(), PF_Err_NONE);
        gCounting = nullptr;
    }
}

}  // namespace

}  // namespace quivera
