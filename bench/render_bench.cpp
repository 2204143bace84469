// Speed of every renderer pass and of whole frames at every SIMD level this machine runs
// (scalar, SSE2, AVX2, AVX-512), each beside the scalar reference and a plain memory copy
// of the frame measured in the same run; the heat blur at several heat amounts and
// softnesses; a whole frame with one worker and with all of them; whole frames rendered
// one, two and four at once on threads of their own, in frames per second; and the peak
// heap memory of one frame at each depth, in bytes per output pixel.
//
// Google Benchmark measures every cell (wall clock: the passes run on every processor);
// at the end the program prints each cell's best iteration in one Markdown table:
//
//   build/native/render_bench            (or ./build.sh bench)
//
// --benchmark_filter and the other --benchmark_ options work as usual; the table then
// shows what was measured.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "effect/render/core/frame_buffer.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/displacement/displacement.h"
#include "effect/render/heat_blur/heat_blur.h"
#include "effect/render/noise/noise_field.h"
#include "effect/render/render_haze.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect/render/simd/simd_level.h"
#include "tests/support/default_render_settings.h"

namespace quivera {

// ---- counting allocator -------------------------------------------------------------

namespace {

std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};

void* Track(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    const std::int64_t live = gLiveBytes += static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void Release(void* p) {
    if (p == nullptr) return;
    gLiveBytes -= static_cast<std::int64_t>(malloc_usable_size(p));
    std::free(p);
}

void* AlignedAllocate(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    return std::aligned_alloc(align, (size + align - 1) / align * align);
}

}  // namespace

}  // namespace quivera

void* operator new(std::size_t size) {
    return quivera::Track(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return quivera::Track(quivera::AlignedAllocate(size, a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return operator new(size, a);
}
void operator delete(void* p) noexcept {
    quivera::Release(p);
}
void operator delete[](void* p) noexcept {
    quivera::Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    quivera::Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    quivera::Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    quivera::Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    quivera::Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    quivera::Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    quivera::Release(p);
}

namespace quivera {

namespace {

// ---- frames -------------------------------------------------------------------------

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr float kTime = 1.5f;

// A host-owned image: opaque, with smooth colour ramps.
template <class Depth>
struct Image {
    Image(std::int32_t width, std::int32_t height)
        : pixels(CheckedCount<typename Depth::Channel>(width, height, kChannelsPerPixel)) {
        view.row_bytes = static_cast<std::int32_t>(width * BytesPerPixel<Depth>());
        view.bytes_per_channel = Depth::kBytesPerChannel;
        view.width = width;
        view.height = height;
        view.pixels = pixels.data();
        for (std::int32_t i = 0; i < height; ++i) {
            for (std::int32_t j = 0; j < width; ++j) {
                auto* p = pixels.data() + (std::size_t(i) * width + j) * kChannelsPerPixel;
                p[0] = Depth::Truncate(Depth::kFullScale);
                p[1] = Depth::Truncate(Depth::kFullScale * float(j) / float(width));
                p[2] = Depth::Truncate(Depth::kFullScale * float(i) / float(height));
                p[3] = Depth::Truncate(Depth::kFullScale * float((i + j) % 97) / 97.0f);
            }
        }
    }
    std::vector<typename Depth::Channel> pixels;
    ImageView view;
};

// ---- results ------------------------------------------------------------------------

// Milliseconds per iteration of each cell, by row name and column (a level's name, or
// "memcpy", "1 worker", "all workers"), for the table printed at the end.
std::map<std::string, std::map<std::string, double>> gMilliseconds;
std::vector<std::string> gRowOrder;
// Peak bytes per output pixel, by depth and frame size.
std::map<std::string, double> gBytesPerPixel;
// Share of the frame's pixels the heat blur filters (smoothed heat above 1), by row.
std::map<std::string, double> gBlurredShare;

void Record(const std::string& row, const std::string& column, double milliseconds) {
    if (gMilliseconds.find(row) == gMilliseconds.end()) gRowOrder.push_back(row);
    gMilliseconds[row][column] = milliseconds;
}

template <class Depth>
const char* DepthName() {
    return Depth::kBytesPerChannel == 1   ? "8-bit"
           : Depth::kBytesPerChannel == 2 ? "16-bit"
                                          : "float";
}

// Times `work` per iteration (wall clock), reports ms and ns per pixel, and records it.
template <class Work>
void Measure(benchmark::State& state, const std::string& row, const std::string& column,
             Work work) {
    double total = 0;
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        best = best == 0 ? seconds : std::min(best, seconds);
    }
    const double milliseconds = total * 1e3 / static_cast<double>(state.iterations());
    state.counters["ns_per_px"] = milliseconds * 1e6 / (double{kWidth} * kHeight);
    // The table takes the best iteration: on a shared machine the others wait for it.
    Record(row, column, best * 1e3);
}

SimdLevel LevelOf(const benchmark::State& state) {
    return static_cast<SimdLevel>(state.range(0));
}

// ---- cells --------------------------------------------------------------------------

// One plain copy of the frame's input into its output, single-threaded: the yardstick.
template <class Depth>
void BM_Memcpy(benchmark::State& state) {
    Image<Depth> input(kWidth, kHeight), output(kWidth, kHeight);
    const std::size_t bytes = input.pixels.size() * sizeof(typename Depth::Channel);
    std::memcpy(output.view.pixels, input.view.pixels, bytes);  // both buffers warm
    Measure(state, std::string("memcpy ") + DepthName<Depth>(), "memcpy", [&] {
        std::memcpy(output.view.pixels, input.view.pixels, bytes);
        benchmark::ClobberMemory();
    });
}

template <class Depth>
void BM_WholeFrame(benchmark::State& state) {
    Image<Depth> input(kWidth, kHeight), output(kWidth, kHeight);
    FrameContext frame;
    frame.input = input.view;
    frame.output = output.view;
    frame.bytes_per_channel = Depth::kBytesPerChannel;
    const RenderSettings s = DefaultSettings();
    const SimdLevel level = LevelOf(state);
    Measure(state, std::string("whole frame, ") + DepthName<Depth>(), SimdLevelName(level),
            [&] { RenderHaze<Depth>(frame, s, ImageView{}, kTime, level); });
}

template <class Depth>
void BM_NoiseField(benchmark::State& state) {
    Image<Depth> input(kWidth, kHeight);
    const RenderSettings s = DefaultSettings();
    const NoiseFrameValues values = DeriveNoiseFrameValues(s, 1, kTime);
    const SimdLevel level = LevelOf(state);
    Measure(state, std::string("noise field, ") + DepthName<Depth>(), SimdLevelName(level), [&] {
        FrameBuffer<float> field = BuildNoiseField<Depth>(values, s, input.view, ImageView{},
                                                          ImageView{}, kWidth, kHeight, level);
        benchmark::DoNotOptimize(field.data());
    });
}

// Smoke adds the slope and warp passes.
void BM_NoiseFieldSmoke(benchmark::State& state) {
    Image<DepthFloat> input(kWidth, kHeight);
    RenderSettings s = DefaultSettings();
    s.noisePattern = kPatternSmoke;
    const NoiseFrameValues values = DeriveNoiseFrameValues(s, 1, kTime);
    const SimdLevel level = LevelOf(state);
    Measure(state, "noise field, Smoke, float", SimdLevelName(level), [&] {
        FrameBuffer<float> field = BuildNoiseField<DepthFloat>(values, s, input.view, ImageView{},
                                                               ImageView{}, kWidth, kHeight, level);
        benchmark::DoNotOptimize(field.data());
    });
}

template <class Depth>
void BM_Displacement(benchmark::State& state) {
    Image<Depth> input(kWidth, kHeight), output(kWidth, kHeight);
    const RenderSettings s = DefaultSettings();
    const FrameBuffer<float> field =
        BuildNoiseField<Depth>(DeriveNoiseFrameValues(s, 1, kTime), s, input.view, ImageView{},
                               ImageView{}, kWidth, kHeight);
    FrameBuffer<float> heat(field.size());
    DisplacementValues values;
    values.displacementScale = s.distortionAmount;
    values.displace = true;
    values.overrideAlpha = true;
    values.heatBias = s.heatBias;
    values.scaledHeatAmount = s.heatAmount;
    const SimdLevel level = LevelOf(state);
    Measure(state, std::string("displacement, ") + DepthName<Depth>(), SimdLevelName(level), [&] {
        RunDisplacementPass<Depth>(input.view, field.data(), output.view, heat.data(), values,
                                   level);
    });
}

// The heat map of a default frame with this heat amount, as the displacement pass leaves it.
std::vector<float> HeatMap(float heatAmount) {
    Image<Depth8> input(kWidth, kHeight);
    const RenderSettings s = DefaultSettings();
    const FrameBuffer<float> field =
        BuildNoiseField<Depth8>(DeriveNoiseFrameValues(s, 1, kTime), s, input.view, ImageView{},
                                ImageView{}, kWidth, kHeight);
    std::vector<float> heat(field.size());
    for (std::size_t k = 0; k < heat.size(); ++k)
        heat[k] = HeatValue(field[k], s.heatBias, heatAmount);
    return heat;
}

void BM_SmoothHeatMap(benchmark::State& state) {
    const std::vector<float> heat = HeatMap(DefaultSettings().heatAmount);
    std::vector<float> smoothed(heat.size());
    const SimdLevel level = LevelOf(state);
    Measure(state, "heat-map smoothing", SimdLevelName(level), [&] {
        SmoothHeatMap(heat.data(), smoothed.data(), kWidth, kHeight, DefaultSettings().heatSoftness,
                      level);
    });
}

// The heat blur of a frame (displaced image and smoothed heat map as the frame has them)
// with heat amount state.range(1) and softness state.range(2).
template <class Depth>
void BM_HeatBlur(benchmark::State& state) {
    Image<Depth> displaced(kWidth, kHeight), output(kWidth, kHeight);
    const auto amount = static_cast<float>(state.range(1));
    const auto softness = static_cast<float>(state.range(2));
    const std::vector<float> heat = HeatMap(amount);
    std::vector<float> smoothed(heat.size());
    SmoothHeatMap(heat.data(), smoothed.data(), kWidth, kHeight, softness);
    const SimdLevel level = LevelOf(state);
    const RenderSettings defaults = DefaultSettings();
    std::string row = std::string("heat blur, ") + DepthName<Depth>();
    if (amount != defaults.heatAmount || softness != defaults.heatSoftness)
        row += ", amount " + std::to_string(state.range(1)) + ", softness " +
               std::to_string(state.range(2));
    // Pixels whose heat stays at or below 1 keep their value and are skipped, so the blur's
    // time follows how many pixels it filters, not how wide their boxes are.
    const auto blurred =
        std::count_if(smoothed.begin(), smoothed.end(), [](float h) { return h > 1.0f; });
    gBlurredShare[row] = static_cast<double>(blurred) / static_cast<double>(smoothed.size());
    Measure(state, row, SimdLevelName(level),
            [&] { ApplyHeatBlur<Depth>(displaced.view, output.view, smoothed.data(), level); });
}

// The whole 8-bit frame at the process's best level with one worker, then all of them.
void BM_Workers(benchmark::State& state) {
    const auto workers = static_cast<std::int32_t>(state.range(0));
    SetProcessWorkerCount(workers);
    Image<Depth8> input(kWidth, kHeight), output(kWidth, kHeight);
    FrameContext frame;
    frame.input = input.view;
    frame.output = output.view;
    frame.bytes_per_channel = 1;
    const RenderSettings s = DefaultSettings();
    Measure(state, "whole frame, 8-bit, " + std::string(SimdLevelName(MachineSimdLevel())),
            workers == 1 ? "1 worker" : "all workers",
            [&] { RenderHaze<Depth8>(frame, s, ImageView{}, kTime, MachineSimdLevel()); });
    SetProcessWorkerCount(0);
}

// Whole default 8-bit frames at the best level, state.range(0) of them at once, each on a
// thread of its own as a host renders frames on several threads: frames per second, best
// iteration. The frames share the process's workers.
std::map<int, double> gFramesPerSecond;

void BM_FramesAtOnce(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<Image<Depth8>>> images;
    std::vector<FrameContext> contexts(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        images.push_back(std::make_unique<Image<Depth8>>(kWidth, kHeight));
        images.push_back(std::make_unique<Image<Depth8>>(kWidth, kHeight));
        FrameContext& frame = contexts[static_cast<std::size_t>(k)];
        frame.input = images[2 * k]->view;
        frame.output = images[2 * k + 1]->view;
        frame.bytes_per_channel = 1;
    }
    const RenderSettings s = DefaultSettings();
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int k = 0; k < frames; ++k)
            threads.emplace_back([&, k] {
                RenderHaze<Depth8>(contexts[static_cast<std::size_t>(k)], s, ImageView{}, kTime,
                                   MachineSimdLevel());
            });
        for (std::thread& thread : threads) thread.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        best = best == 0 ? seconds : std::min(best, seconds);
    }
    state.counters["frames_per_s"] = frames / best;
    gFramesPerSecond[frames] = frames / best;
}

// Peak heap bytes the renderer adds while it renders one frame with the default
// parameters at the best level, per output pixel; the host's buffers are not counted.
template <class Depth>
void BM_PeakMemory(benchmark::State& state) {
    const auto width = static_cast<std::int32_t>(state.range(0));
    const auto height = static_cast<std::int32_t>(state.range(1));
    Image<Depth> input(width, height), output(width, height);
    FrameContext frame;
    frame.input = input.view;
    frame.output = output.view;
    frame.bytes_per_channel = Depth::kBytesPerChannel;
    const RenderSettings s = DefaultSettings();
    RenderHaze<Depth>(frame, s, ImageView{}, kTime);  // the worker pool exists from here on
    std::int64_t peak = 0;
    for (auto _ : state) {
        const std::int64_t before = gLiveBytes.load();
        gPeakBytes = before;
        RenderHaze<Depth>(frame, s, ImageView{}, kTime);
        peak = gPeakBytes.load() - before;
    }
    const double perPixel = double(peak) / (double(width) * height);
    state.counters["B_per_px"] = perPixel;
    gBytesPerPixel[std::string(DepthName<Depth>()) + " " + std::to_string(width) + " x " +
                   std::to_string(height)] = perPixel;
}

// ---- registration -------------------------------------------------------------------

#define QUIVERA_TIMED ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)

// Every level this machine runs, scalar first.
void Levels(benchmark::internal::Benchmark* b) {
    for (SimdLevel level : kSimdLevels)
        if (UsableSimdLevel(level) == level) b->Arg(static_cast<int>(level));
}

void HeatBlurCases(benchmark::internal::Benchmark* b) {
    const RenderSettings s = DefaultSettings();
    const auto amount = static_cast<std::int64_t>(s.heatAmount);
    const auto softness = static_cast<std::int64_t>(s.heatSoftness);
    for (SimdLevel level : kSimdLevels)
        if (UsableSimdLevel(level) == level) b->Args({static_cast<int>(level), amount, softness});
}

// Heat amount 10 -> 100 and softness 1 -> 20 at the best level: the blur's time should not
// follow the box size.
void HeatBlurFlatness(benchmark::internal::Benchmark* b) {
    const int best = static_cast<int>(MachineSimdLevel());
    for (std::int64_t amount : {10, 100}) b->Args({best, amount, 5});
    for (std::int64_t softness : {1, 20}) b->Args({best, 50, softness});
}

BENCHMARK_TEMPLATE(BM_Memcpy, Depth8) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_Memcpy, Depth16) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_Memcpy, DepthFloat) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_WholeFrame, Depth8)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_WholeFrame, Depth16)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_WholeFrame, DepthFloat)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_NoiseField, Depth8)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_NoiseField, DepthFloat)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK(BM_NoiseFieldSmoke)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_Displacement, Depth8)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_Displacement, DepthFloat)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK(BM_SmoothHeatMap)->Apply(Levels) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_HeatBlur, Depth8)->Apply(HeatBlurCases) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_HeatBlur, Depth16)->Apply(HeatBlurCases) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_HeatBlur, DepthFloat)->Apply(HeatBlurCases) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_HeatBlur, Depth8)->Apply(HeatBlurFlatness) QUIVERA_TIMED;
BENCHMARK(BM_Workers)->Arg(1)->Arg(0) QUIVERA_TIMED;
BENCHMARK(BM_FramesAtOnce)->Arg(1)->Arg(2)->Arg(4) QUIVERA_TIMED;
BENCHMARK_TEMPLATE(BM_PeakMemory, Depth8)->Args({1920, 1080})->Args({3840, 2160})->Iterations(1);
BENCHMARK_TEMPLATE(BM_PeakMemory, Depth16)->Args({1920, 1080})->Args({3840, 2160})->Iterations(1);
BENCHMARK_TEMPLATE(BM_PeakMemory, DepthFloat)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(1);

// ---- the table ----------------------------------------------------------------------

std::string Cell(const std::map<std::string, double>& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end()) return "";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms", it->second);
    const auto scalar = row.find("scalar");
    if (scalar != row.end() && std::strcmp(column, "scalar") != 0) {
        const std::size_t n = std::strlen(text);
        std::snprintf(text + n, sizeof text - n, " (%.2fx)", scalar->second / it->second);
    }
    return text;
}

double MemcpyOf(const std::string& row) {
    for (const char* depth : {"8-bit", "16-bit", "float"}) {
        if (row.find(depth) == std::string::npos) continue;
        const auto copy = gMilliseconds.find(std::string("memcpy ") + depth);
        if (copy != gMilliseconds.end()) return copy->second.at("memcpy");
    }
    return 0;
}

void PrintTable() {
    std::printf(
        "\n%d x %d, defaults (All, Fire, complexity 3, softness 5, amount 50), %d "
        "workers, best level %s; best iteration of each; (x) = speed-up over scalar in this "
        "run\n\n",
        kWidth, kHeight, ProcessorCount(), SimdLevelName(MachineSimdLevel()));
    std::printf("| | scalar | sse2 | avx2 | avx512 | best x memcpy |\n|---|---|---|---|---|---|\n");
    for (const std::string& name : gRowOrder) {
        if (name.rfind("memcpy", 0) == 0 || name.rfind("whole frame, 8-bit, ", 0) == 0) continue;
        const auto& row = gMilliseconds.at(name);
        double best = 0;
        for (const auto& cell : row) best = best == 0 ? cell.second : std::min(best, cell.second);
        const double copy = MemcpyOf(name);
        char ratio[32] = "";
        if (copy > 0) std::snprintf(ratio, sizeof ratio, "%.0f", best / copy);
        std::printf("| %s | %s | %s | %s | %s | %s |\n", name.c_str(), Cell(row, "scalar").c_str(),
                    Cell(row, "sse2").c_str(), Cell(row, "avx2").c_str(),
                    Cell(row, "avx512").c_str(), ratio);
    }
    for (const std::string& name : gRowOrder) {
        if (name.rfind("memcpy", 0) == 0)
            std::printf("| %s | %.2f ms | | | | 1 |\n", name.c_str(),
                        gMilliseconds.at(name).at("memcpy"));
    }
    for (const std::string& name : gRowOrder) {
        if (name.rfind("whole frame, 8-bit, ", 0) != 0) continue;
        const auto& row = gMilliseconds.at(name);
        const auto one = row.find("1 worker"), all = row.find("all workers");
        if (one == row.end() || all == row.end()) continue;
        std::printf("\n%s: 1 worker %.1f ms, all %d workers %.1f ms (%.2fx)\n", name.c_str(),
                    one->second, ProcessorCount(), all->second, one->second / all->second);
    }
    const auto one = gFramesPerSecond.find(1);
    if (one != gFramesPerSecond.end()) {
        std::printf(
            "\nWhole 8-bit frames at once, %s, each on a thread of its own: 1 at a time "
            "%.1f frames/s",
            SimdLevelName(MachineSimdLevel()), one->second);
        for (const auto& entry : gFramesPerSecond)
            if (entry.first != 1)
                std::printf(", %d at once %.1f frames/s (%.2fx)", entry.first, entry.second,
                            entry.second / one->second);
        std::printf("\n");
    }
    const std::string best = SimdLevelName(MachineSimdLevel());
    bool heading = false;
    for (const std::string& name : gRowOrder) {
        const auto share = gBlurredShare.find(name);
        if (share == gBlurredShare.end() || name.rfind("heat blur, 8-bit", 0) != 0) continue;
        const auto cell = gMilliseconds.at(name).find(best);
        if (cell == gMilliseconds.at(name).end() || share->second <= 0) continue;
        if (!heading) {
            std::printf("\nheat blur, 8-bit, %s, by the pixels it filters (heat above 1):\n",
                        best.c_str());
            heading = true;
        }
        const double pixels = share->second * kWidth * kHeight;
        std::printf("  %-40s %5.1f %% of the pixels, %.1f ms, %.1f ns per filtered pixel\n",
                    name.c_str(), share->second * 100, cell->second, cell->second * 1e6 / pixels);
    }
    if (!gBytesPerPixel.empty()) {
        std::printf("\nPeak heap of one frame, bytes per output pixel:");
        for (const auto& entry : gBytesPerPixel)
            std::printf(" %s: %.1f;", entry.first.c_str(), entry.second);
        std::printf("\n");
    }
}

}  // namespace
}  // namespace quivera

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quivera::PrintTable();
    return 0;
}
