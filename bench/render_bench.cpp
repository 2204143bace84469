// Speed of every renderer pass and of whole frames, as nanoseconds per output pixel and as
// a multiple of one plain memory copy of the frame's input into its output, measured in
// the same run. Times are wall-clock: the passes run on every processor.
//
// Every pass runs with the scalar reference kernels and with the vector kernels; the
// vector run reports its speed-up over the scalar run of the same pass in this run.
//
// Also the peak heap memory of rendering one 4K float frame, through a counting
// operator new (the frame's buffers all come from it), in bytes per output pixel.
//
//   build/native/render_bench --benchmark_counters_tabular=true
//       --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "band_scheduler.h"
#include "default_render_settings.h"
#include "displacement.h"
#include "frame_buffer.h"
#include "heat_blur.h"
#include "noise_field.h"
#include "pixel_traits.h"
#include "relayout.h"
#include "render_haze.h"
#include "simd_level.h"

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

void* operator new(std::size_t size) {
    return Track(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return Track(AlignedAllocate(size, a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return operator new(size, a);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Release(p);
}

namespace {

// ---- frames -------------------------------------------------------------------------

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr double kPixels = double{kWidth} * kHeight;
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

// One plain copy of the frame's input into its output, single-threaded: the yardstick.
// BM_Memcpy, registered first, measures it in the same run; when a filter leaves it out,
// a median of a few copies stands in.
template <class Depth>
double gMemcpyNanoseconds = 0;

template <class Depth>
double MemcpyNanoseconds() {
    if (gMemcpyNanoseconds < Depth >> 0) return gMemcpyNanoseconds<Depth>;
    Image<Depth> input(kWidth, kHeight), output(kWidth, kHeight);
    const std::size_t bytes = input.pixels.size() * sizeof(typename Depth::Channel);
    std::vector<double> times;
    for (int run = 0; run < 21; ++run) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(output.view.pixels, input.view.pixels, bytes);
        benchmark::ClobberMemory();
        times.push_back(
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::nth_element(times.begin(), times.begin() + 10, times.end());
    gMemcpyNanoseconds<Depth> = times[10];
    return times[10];
}

// Nanoseconds per iteration of each pass's scalar run, by pass and depth, for the
// speed-up of the vector run registered after it.
std::map<std::string, double> gScalarNanoseconds;

constexpr SimdLevel kScalar = SimdLevel::kScalar;
constexpr SimdLevel kVector = SimdLevel::kSse2;

// Times `work` per iteration (wall clock) and reports ns per output pixel, the multiple
// of one frame copy and, for vector kernels, the speed-up over the scalar kernels.
template <class Depth, class Work>
void Measure(benchmark::State& state, const char* pass, SimdLevel kernels, Work work) {
    const std::string key = pass + std::to_string(Depth::kBytesPerChannel);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds * 1e9;
    }
    const double perIteration = total / static_cast<double>(state.iterations());
    state.counters["ns_per_px"] = perIteration / kPixels;
    state.counters["x_memcpy"] = perIteration / MemcpyNanoseconds<Depth>();
    // Every row carries the column, so that the tabular report stays one table.
    state.counters["speedup"] = 1.0;
    if (kernels == SimdLevel::kScalar) {
        gScalarNanoseconds[key] = perIteration;
    } else {
        const auto scalar = gScalarNanoseconds.find(key);
        if (scalar != gScalarNanoseconds.end())
            state.counters["speedup"] = scalar->second / perIteration;
    }
}

template <class Depth>
void BM_Memcpy(benchmark::State& state) {
    Image<Depth> input(kWidth, kHeight), output(kWidth, kHeight);
    const std::size_t bytes = input.pixels.size() * sizeof(typename Depth::Channel);
    gMemcpyNanoseconds<Depth> = 0;
    // Warm both buffers, then take this run's own time as the yardstick.
    std::memcpy(output.view.pixels, input.view.pixels, bytes);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(output.view.pixels, input.view.pixels, bytes);
        benchmark::ClobberMemory();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds * 1e9;
    }
    gMemcpyNanoseconds<Depth> = total / static_cast<double>(state.iterations());
    state.counters["ns_per_px"] = gMemcpyNanoseconds<Depth> / kPixels;
    state.counters["x_memcpy"] = 1.0;
    state.counters["speedup"] = 1.0;
}

template <class Depth>
void NoiseField(benchmark::State& state, std::uint8_t pattern, SimdLevel kernels) {
    Image<Depth> input(kWidth, kHeight);
    RenderSettings s = DefaultSettings();
    s.noisePattern = pattern;
    const NoiseFrameValues values = DeriveNoiseFrameValues(s, 1, kTime);
    Measure<Depth>(state, pattern == kPatternFire ? "noise" : "smoke", kernels, [&] {
        FrameBuffer<float> field = BuildNoiseField<Depth>(values, s, input.view, ImageView{},
                                                          ImageView{}, kWidth, kHeight, kernels);
        benchmark::DoNotOptimize(field.data());
    });
}

template <class Depth, SimdLevel kKernels>
void BM_NoiseField(benchmark::State& state) {
    NoiseField<Depth>(state, kPatternFire, kKernels);
}

// Smoke adds the slope and warp passes.
template <class Depth, SimdLevel kKernels>
void BM_NoiseFieldSmoke(benchmark::State& state) {
    NoiseField<Depth>(state, kPatternSmoke, kKernels);
}

template <class Depth>
void BM_Relayout(benchmark::State& state) {
    // "Clip Bounds" off: the layer centred in an output grown by 15 pixels each side.
    Image<Depth> input(kWidth - 30, kHeight - 30), output(kWidth, kHeight);
    Measure<Depth>(state, "relayout", kScalar,
                   [&] { Relayout<Depth>(input.view, output.view, -15, -15); });
}

template <class Depth, SimdLevel kKernels>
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
    Measure<Depth>(state, "displacement", kKernels, [&] {
        RunDisplacementPass<Depth>(input.view, field.data(), output.view, heat.data(), values,
                                   kKernels);
    });
}

// The heat map of a default frame, as the displacement pass leaves it.
std::vector<float> DefaultHeatMap() {
    Image<Depth8> input(kWidth, kHeight), output(kWidth, kHeight);
    const RenderSettings s = DefaultSettings();
    const FrameBuffer<float> field =
        BuildNoiseField<Depth8>(DeriveNoiseFrameValues(s, 1, kTime), s, input.view, ImageView{},
                                ImageView{}, kWidth, kHeight);
    std::vector<float> heat(field.size());
    for (std::size_t k = 0; k < heat.size(); ++k)
        heat[k] = HeatValue(field[k], s.heatBias, s.heatAmount);
    return heat;
}

template <class Depth, SimdLevel kKernels>
void BM_SmoothHeatMap(benchmark::State& state) {
    const std::vector<float> heat = DefaultHeatMap();
    std::vector<float> smoothed(heat.size());
    Measure<Depth>(state, "smoothing", kKernels, [&] {
        SmoothHeatMap(heat.data(), smoothed.data(), kWidth, kHeight, DefaultSettings().heatSoftness,
                      kKernels);
    });
}

template <class Depth, SimdLevel kKernels>
void BM_HeatBlur(benchmark::State& state) {
    Image<Depth> displaced(kWidth, kHeight), output(kWidth, kHeight);
    const std::vector<float> heat = DefaultHeatMap();
    std::vector<float> smoothed(heat.size());
    SmoothHeatMap(heat.data(), smoothed.data(), kWidth, kHeight, DefaultSettings().heatSoftness);
    Measure<Depth>(state, "heat blur", kKernels, [&] {
        ApplyHeatBlur<Depth>(displaced.view, output.view, smoothed.data(), kKernels);
    });
}

template <class Depth, SimdLevel kKernels>
void BM_WholeFrame(benchmark::State& state) {
    Image<Depth> input(kWidth, kHeight), output(kWidth, kHeight);
    FrameContext frame;
    frame.input = input.view;
    frame.output = output.view;
    frame.bytes_per_channel = Depth::kBytesPerChannel;
    const RenderSettings s = DefaultSettings();
    Measure<Depth>(state, "frame", kKernels,
                   [&] { RenderHaze<Depth>(frame, s, ImageView{}, kTime, kKernels); });
}

// Peak heap bytes the renderer adds while it renders one 3840x2160 float frame with the
// default parameters; the host's input and output buffers are not counted.
void BM_PeakMemory4KFloat(benchmark::State& state) {
    constexpr std::int32_t width = 3840, height = 2160;
    Image<DepthFloat> input(width, height), output(width, height);
    FrameContext frame;
    frame.input = input.view;
    frame.output = output.view;
    frame.bytes_per_channel = 4;
    const RenderSettings s = DefaultSettings();
    RenderHaze<DepthFloat>(frame, s, ImageView{}, kTime);  // the worker pool exists from here on
    std::int64_t peak = 0;
    for (auto _ : state) {
        const std::int64_t before = gLiveBytes.load();
        gPeakBytes = before;
        RenderHaze<DepthFloat>(frame, s, ImageView{}, kTime);
        peak = gPeakBytes.load() - before;
    }
    state.counters["peak_MiB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["B_per_px"] = double(peak) / (double(width) * height);
}

#define QUIVERA_BENCH_DEPTHS(name, ...)            \
    BENCHMARK_TEMPLATE(name, Depth8) __VA_ARGS__;  \
    BENCHMARK_TEMPLATE(name, Depth16) __VA_ARGS__; \
    BENCHMARK_TEMPLATE(name, DepthFloat) __VA_ARGS__

// Each depth's scalar run, then its vector run, so that the vector run finds the scalar
// time of the same pass.
#define QUIVERA_BENCH_KERNELS(name, depth, ...)           \
    BENCHMARK_TEMPLATE(name, depth, kScalar) __VA_ARGS__; \
    BENCHMARK_TEMPLATE(name, depth, kVector) __VA_ARGS__

#define QUIVERA_BENCH_DEPTHS_KERNELS(name, ...)        \
    QUIVERA_BENCH_KERNELS(name, Depth8, __VA_ARGS__);  \
    QUIVERA_BENCH_KERNELS(name, Depth16, __VA_ARGS__); \
    QUIVERA_BENCH_KERNELS(name, DepthFloat, __VA_ARGS__)

#define QUIVERA_TIMED ->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)

QUIVERA_BENCH_DEPTHS(BM_Memcpy, QUIVERA_TIMED);
QUIVERA_BENCH_DEPTHS(BM_Relayout, QUIVERA_TIMED);
QUIVERA_BENCH_DEPTHS_KERNELS(BM_NoiseField, QUIVERA_TIMED);
QUIVERA_BENCH_KERNELS(BM_NoiseFieldSmoke, DepthFloat, QUIVERA_TIMED);
QUIVERA_BENCH_DEPTHS_KERNELS(BM_Displacement, QUIVERA_TIMED);
QUIVERA_BENCH_KERNELS(BM_SmoothHeatMap, DepthFloat, QUIVERA_TIMED);
QUIVERA_BENCH_DEPTHS_KERNELS(BM_HeatBlur, QUIVERA_TIMED);
QUIVERA_BENCH_DEPTHS_KERNELS(BM_WholeFrame, QUIVERA_TIMED);
BENCHMARK(BM_PeakMemory4KFloat)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
