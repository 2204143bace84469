// Throughput of whole frames through the plug-in module's entry point, as the host's
// Multi-Frame Rendering drives it: a 48-frame 1920 x 1080 8-bit sequence (the effect's
// defaults, 24 fps) with 1, 2 and 4 frames in flight at once, beside one frame alone.
// The native module (Quivera.so beside this program) is loaded and driven by our host
// library exactly as quivera-render --jobs drives it: smart pre-render in order on this
// thread, smart render on a crew of threads, frames finished in order. Nothing is read
// from or written to files inside the timed part.
//
//   build/native/frames_in_flight_bench        (or ./build.sh bench)
//
// Google Benchmark measures every configuration (wall clock), five repetitions of each in
// random interleaving, so that a shared machine's load falls on all of them alike; at the
// end the program prints each one's best iteration in one table with the ratios to one
// frame in flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/frame_threads.h"
#include "cli/host.h"
#include "cli/plugin_module.h"

namespace quivera {

namespace {

constexpr A_long kWidth = 1920;
constexpr A_long kHeight = 1080;
constexpr int kFrames = 48;

// The module, set up once: global setup, parameter setup, the defaults of a freshly
// applied effect; and the layer every frame renders.
struct Effect {
    PluginModule module;
    std::unique_ptr<Host> host;
    std::unique_ptr<HostWorld> layer;
    std::vector<FrameRequest> sequence;

    Effect() {
        std::string error;
        if (!module.Load(PluginModule::DefaultPath(), error)) {
            std::fprintf(stderr, "frames_in_flight_bench: %s\n", error.c_str());
            std::exit(1);
        }
        host = std::make_unique<Host>(module);
        if (host->GlobalSetup() != PF_Err_NONE || host->ParamsSetup() != PF_Err_NONE) {
            std::fprintf(stderr, "frames_in_flight_bench: the module cannot be set up\n");
            std::exit(1);
        }
        std::fputc('\n', stderr);  // the module's banner has no line end
        host->SetMaskParamIndex(host->Params().Find("Layer Mask"));
        // A picture with detail everywhere, opaque.
        layer = std::make_unique<HostWorld>(kWidth, kHeight, 1);
        for (A_long y = 0; y < kHeight; ++y) {
            std::uint8_t* p = layer->Row(y);
            for (A_long x = 0; x < kWidth; ++x, p += 4) {
                p[0] = 255;
                p[1] = static_cast<std::uint8_t>(x * 255 / kWidth);
                p[2] = static_cast<std::uint8_t>(y * 255 / kHeight);
                p[3] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
            }
        }
        for (int k = 0; k < kFrames; ++k) {
            FrameRequest request;
            request.input = layer.get();
            request.bitDepth = 8;
            request.time = k * 100;  // 24 fps in hundredths of a frame, as quivera-render
            request.timeStep = 100;
            request.timeScale = 2400;
            sequence.push_back(request);
        }
    }
    ~Effect() { host->GlobalSetdown(); }
};

Effect& TheEffect() {
    static Effect effect;
    return effect;
}

void Check(const FrameResult& result) {
    if (result.preRender != PF_Err_NONE || result.render != PF_Err_NONE || !result.output) {
        std::fprintf(stderr, "frames_in_flight_bench: a frame failed\n");
        std::exit(1);
    }
}

// The whole sequence with up to `jobs` frames in flight.
void RenderSequence(Effect& effect, int jobs) {
    FrameThreads crew(jobs > 1 ? jobs : 0);
    std::deque<std::pair<std::unique_ptr<HostFrame>, std::future<void>>> inFlight;
    auto finishOldest = [&] {
        inFlight.front().second.get();
        Check(inFlight.front().first->Result());
        inFlight.pop_front();
    };
    for (const FrameRequest& request : effect.sequence) {
        auto frame = std::make_unique<HostFrame>(*effect.host, request);
        frame->PreRender();
        HostFrame* rendering = frame.get();
        std::future<void> rendered = crew.Post([rendering] { rendering->Render(); });
        inFlight.emplace_back(std::move(frame), std::move(rendered));
        if (static_cast<int>(inFlight.size()) >= jobs) finishOldest();
    }
    while (!inFlight.empty()) finishOldest();
}

std::map<int, double> gBestSeconds;  // by frames in flight; 0: one frame alone

// Times each iteration of `work` and keeps the best over every repetition.
template <class Work>
void Measure(benchmark::State& state, int key, Work work) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        const auto best = gBestSeconds.find(key);
        if (best == gBestSeconds.end() || took.count() < best->second)
            gBestSeconds[key] = took.count();
    }
}

void BM_OneFrameAlone(benchmark::State& state) {
    Effect& effect = TheEffect();
    int k = 0;
    Measure(state, 0, [&] { Check(effect.host->RenderFrame(effect.sequence[k++ % kFrames])); });
}

void BM_FramesInFlight(benchmark::State& state) {
    Effect& effect = TheEffect();
    const int jobs = static_cast<int>(state.range(0));
    Measure(state, jobs, [&] { RenderSequence(effect, jobs); });
    state.counters["fps"] = kFrames / gBestSeconds[jobs];
}

BENCHMARK(BM_OneFrameAlone)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(8)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_FramesInFlight)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->DisplayAggregatesOnly(true);

void PrintTable() {
    const auto alone = gBestSeconds.find(0);
    const auto one = gBestSeconds.find(1);
    std::printf(
        "\n%d frames of %d x %d, 8-bit, the effect's defaults, through the module's "
        "PluginMain;\n%u processors; the module %s; best iteration of each\n\n",
        kFrames, kWidth, kHeight, std::thread::hardware_concurrency(),
        TheEffect().host->RendersThreaded() ? "declares threaded rendering"
                                            : "does not declare threaded rendering (one "
                                              "frame at a time inside it)");
    std::printf(
        "| | ms per frame | frames per second | x 1 frame in flight |\n|---|---|---|---|\n");
    if (alone != gBestSeconds.end())
        std::printf("| one frame alone | %.1f | %.1f | |\n", alone->second * 1e3,
                    1 / alone->second);
    for (const auto& [jobs, seconds] : gBestSeconds) {
        if (jobs == 0) continue;
        char ratio[32] = "";
        if (one != gBestSeconds.end())
            std::snprintf(ratio, sizeof ratio, "%.2fx", one->second / seconds);
        std::printf("| %d frame%s in flight | %.1f | %.1f | %s |\n", jobs, jobs == 1 ? "" : "s",
                    seconds * 1e3 / kFrames, kFrames / seconds, ratio);
    }
}

}  // namespace
}  // namespace quivera

int main(int argc, char** argv) {
    // Interleaved repetitions unless the command line says otherwise (a later flag wins).
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    argc = count;
    argv = args.data();
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quivera::PrintTable();
    return 0;
}
