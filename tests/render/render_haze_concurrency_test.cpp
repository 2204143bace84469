// Several frames rendered at once by several threads, as a host that renders frames on
// several threads does: they share the process's workers, and each frame gets exactly the
// bytes it gets alone; a band that fails fails its own frame only; the pool may be shut
// down and made again around and even during them. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "effect/render/core/pixel_traits.h"
#include "effect/render/render_haze.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/render/simd/simd_level.h"
#include "tests/render/test_image.h"

namespace quivera {

namespace {

template <class Depth>
void FillRandom(TestImage<Depth>& image, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> level(0.0, 1.0);
    for (std::int32_t i = 0; i < image.height(); ++i)
        for (std::int32_t j = 0; j < image.width(); ++j)
            for (int k = 0; k < 4; ++k)
                image.at(j, i)[k] = Depth::Truncate(level(random) * Depth::kFullScale);
}

// One frame: its own input, mask and settings; Render() renders it into a fresh output
// and returns whether it rendered and the output's pixel bytes.
struct FrameJob {
    struct Result {
        bool rendered = false;
        std::vector<unsigned char> pixels;
        bool operator==(const Result& o) const {
            return rendered == o.rendered && pixels == o.pixels;
        }
    };
    std::function<Result()> Render;
};

template <class Depth>
FrameJob MakeJob(std::int32_t width, std::int32_t height, const RenderSettings& settings,
                 float time, unsigned seed, SimdLevel level) {
    struct Images {
        TestImage<Depth> input, mask;
    };
    auto images = std::make_shared<Images>(
        Images{TestImage<Depth>(width, height), TestImage<Depth>(width + 3, height - 2)});
    FillRandom(images->input, seed);
    FillRandom(images->mask, seed + 1);
    return FrameJob{[=]() {
        TestImage<Depth> output(width + 4, height + 2, 8);
        FrameContext frame;
        frame.input = images->input.view();
        frame.output = output.view();
        frame.output_origin_x = -2;
        frame.output_origin_y = -1;
        frame.bytes_per_channel = Depth::kBytesPerChannel;
        FrameJob::Result result;
        result.rendered = RenderHaze<Depth>(frame, settings, images->mask.view(), time, level);
        result.pixels = output.PixelBytes();
        return result;
    }};
}

// Frames of every depth, pattern and render mode, of different sizes (none larger than 48
// pixels either way, see AFailingBandFailsOnlyItsOwnFrame), at different times and levels.
std::vector<FrameJob> MixedFrames() {
    std::vector<FrameJob> jobs;
    const std::uint8_t patterns[] = {kPatternFire, kPatternSmoke, kPatternIncendiary};
    const std::uint8_t modes[] = {kRenderAll, kRenderHeat, kRenderDisplacement, kRenderAll};
    for (int k = 0; k < 12; ++k) {
        RenderSettings s = DefaultSettings();
        s.noisePattern = patterns[k % 3];
        s.renderMode = modes[k % 4];
        s.clipBounds = k % 2 == 0;
        s.noiseScale = 7 + k;
        s.heatBias = 0.1f;
        s.heatAmount = 8.0f + k;
        s.heatSoftness = 1.0f + static_cast<float>(k % 3);
        s.distortionAmount = 3.0f + k;
        const std::int32_t width = 17 + 3 * k, height = 9 + 3 * k;
        const float time = 0.25f * static_cast<float>(k);
        const SimdLevel level = k % 2 == 0 ? MachineSimdLevel() : SimdLevel::kScalar;
        switch (k % 3) {
            case 0:
                jobs.push_back(MakeJob<Depth8>(width, height, s, time, 100 + k, level));
                break;
            case 1:
                jobs.push_back(MakeJob<Depth16>(width, height, s, time, 100 + k, level));
                break;
            default:
                jobs.push_back(MakeJob<DepthFloat>(width, height, s, time, 100 + k, level));
                break;
        }
    }
    return jobs;
}

// Runs body(t) on `threads` threads that all start together.
void OnThreadsAtOnce(int threads, const std::function<void(int)>& body) {
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                go.notify_all();
                go.wait(lock, [&] { return ready == threads; });
            }
            body(t);
        });
    }
    for (std::thread& thread : running) thread.join();
}

// Every frame on its own first, then all of them at once, each thread rendering a share
// of them twice over: the same bytes.
TEST(RenderHazeConcurrencyTest, FramesRenderedAtOnceEqualTheirBytesAlone) {
    const std::vector<FrameJob> jobs = MixedFrames();
    std::vector<FrameJob::Result> alone;
    for (const FrameJob& job : jobs) alone.push_back(job.Render());
    for (const FrameJob::Result& result : alone) ASSERT_TRUE(result.rendered);

    constexpr int kThreads = 4;
    std::vector<std::vector<FrameJob::Result>> together(jobs.size());
    std::mutex mutex;
    OnThreadsAtOnce(kThreads, [&](int t) {
        for (int round = 0; round < 2; ++round) {
            for (std::size_t k = static_cast<std::size_t>(t); k < jobs.size(); k += kThreads) {
                FrameJob::Result result = jobs[k].Render();
                std::lock_guard<std::mutex> lock(mutex);
                together[k].push_back(std::move(result));
            }
        }
    });
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        ASSERT_EQ(together[k].size(), 2u);
        for (const FrameJob::Result& result : together[k])
            EXPECT_TRUE(result == alone[k]) << "frame " << k;
    }
}

// The pool goes and comes back while frames render: ShutdownWorkerPool waits for the
// passes in flight and holds the next ones back until the old workers are gone, so every
// frame still renders its bytes. Then the pool, idle, goes again and comes back.
TEST(RenderHazeConcurrencyTest, ShutdownWhileFramesRenderLosesNoBand) {
    const std::vector<FrameJob> jobs = MixedFrames();
    std::vector<FrameJob::Result> alone;
    for (const FrameJob& job : jobs) alone.push_back(job.Render());

    constexpr int kRenderers = 3;
    std::atomic<int> rendering{kRenderers};
    std::atomic<int> mismatches{0};
    std::atomic<int> shutdowns{0};
    OnThreadsAtOnce(kRenderers + 1, [&](int t) {
        if (t == kRenderers) {
            // Shuts the pool down again and again until the renderers are done.
            while (rendering.load() > 0) {
                ShutdownWorkerPool();
                ++shutdowns;
                std::this_thread::yield();
            }
            return;
        }
        for (std::size_t k = static_cast<std::size_t>(t); k < jobs.size(); k += kRenderers)
            if (!(jobs[k].Render() == alone[k])) ++mismatches;
        --rendering;
    });
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(shutdowns.load(), 0);

    ShutdownWorkerPool();
    ShutdownWorkerPool();  // a second shutdown of an idle process does nothing
    for (std::size_t k = 0; k < jobs.size(); k += 5)
        EXPECT_TRUE(jobs[k].Render() == alone[k]) << "a fresh pool, frame " << k;
}

#ifndef _WIN32
// On Windows an escaping exception also shows the crash message box; the fault tests
// there (band_scheduler_fault_test.cpp) cover a failing band.

// Every band that ends at row 61 fails: the last band of any pass over 61 rows. Only the
// failing frame has 61 rows; every pass of the others runs over 48 rows or fewer.
constexpr std::int32_t kFailingRows = 61;
void FailBandsEndingAtTheFailingRow(const ThreadWorkData& band) {
    if (band.end == kFailingRows) throw std::runtime_error("injected band fault");
}

TEST(RenderHazeConcurrencyTest, AFailingBandFailsOnlyItsOwnFrame) {
    const std::vector<FrameJob> jobs = MixedFrames();
    std::vector<FrameJob::Result> alone;
    for (const FrameJob& job : jobs) alone.push_back(job.Render());
    const FrameJob failing =
        MakeJob<Depth8>(40, kFailingRows - 2, DefaultSettings(), 0.5f, 7, MachineSimdLevel());
    FrameJob::Result cleared;
    cleared.pixels.assign(44 * kFailingRows * 4, 0);

    constexpr int kThreads = 4;
    std::atomic<int> mismatches{0};
    std::atomic<int> failedAsExpected{0};
    SetBandHook(&FailBandsEndingAtTheFailingRow);
    OnThreadsAtOnce(kThreads, [&](int t) {
        if (t == 0) {
            for (int round = 0; round < 3; ++round)
                if (failing.Render() == cleared) ++failedAsExpected;
            return;
        }
        for (std::size_t k = static_cast<std::size_t>(t - 1); k < jobs.size(); k += kThreads - 1)
            if (!(jobs[k].Render() == alone[k])) ++mismatches;
    });
    SetBandHook(nullptr);
    EXPECT_EQ(failedAsExpected.load(), 3) << "failed, and its output cleared";
    EXPECT_EQ(mismatches.load(), 0) << "the frames beside it render as they do alone";
}
#endif

}  // namespace

}  // namespace quivera
