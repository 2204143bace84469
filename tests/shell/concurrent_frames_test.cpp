// Frames rendered at once on several threads through one loaded module and its one effect
// object, as a host with multi-frame rendering sends them, while the host's main thread
// sends parameter setup again: every frame must come out byte for byte as when rendered
// alone. Run under ThreadSanitizer too (label tsan), which sees any state the frames share.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/module_fixture.h"

namespace quivera {

namespace {

// One render thread's frame: its own host records and parameter values, its picture,
// its time, depth, size and resolution.
struct FrameCase {
    const char* label;
    A_long width, height;
    int bitDepth;
    A_long time;
    PF_RationalScale downsample;
    std::vector<std::pair<const char*, const char*>> params;
};

const FrameCase kCases[] = {
    {"8-bit, Smoke, grown",
     40,
     30,
     8,
     5,
     {1, 1},
     {{"Noise Pattern", "Smoke"}, {"Distortion Amount", "6"}, {"Clip Bounds", "off"}}},
    {"16-bit, wind, half resolution",
     36,
     28,
     16,
     11,
     {1, 2},
     {{"Wind Speed", "50"}, {"Wind Direction", "120"}, {"Noise Offset", "3.5,-7"}}},
    {"float, heat only",
     32,
     24,
     32,
     17,
     {1, 1},
     {{"Render", "Heat"}, {"Heat Amount", "20"}, {"Noise Scale", "17"}}},
};

struct Rendered {
    PF_Err preRender = PF_Err_NONE;
    PF_Err render = PF_Err_NONE;
    PF_LRect rect{};
    std::vector<std::uint8_t> bytes;
};

// A picture where neighbouring pixels differ, so that every displacement shows.
void Pattern(HostWorld& w, int seed) {
    for (A_long y = 0; y < w.Height(); ++y) {
        std::uint8_t* row = w.Row(y);
        for (A_long x = 0; x < w.Width() * w.BytesPerPixel(); ++x)
            row[x] = static_cast<std::uint8_t>((x * 7 + y * 13 + seed * 31) & 0x7F);
    }
    if (w.BytesPerChannel() == 4) {  // floats between 0 and 1
        for (A_long y = 0; y < w.Height(); ++y) {
            auto* f = reinterpret_cast<float*>(w.Row(y));
            for (A_long i = 0; i < w.Width() * 4; ++i)
                f[i] = static_cast<float>((i * 7 + y * 13 + seed) % 97) / 97.0f;
        }
    }
}

// A render thread of the host: its own records, sharing the module's global data.
class RenderThreadHost {
public:
    RenderThreadHost(PluginModule& module, PF_Handle globalData, const FrameCase& c, int seed)
        : host_(module), case_(c), input_(c.width, c.height, c.bitDepth / 8) {
        host_.InData().global_data = globalData;
        Pattern(input_, seed);
    }

    ::testing::AssertionResult SetUp() {
        if (host_.ParamsSetup() != PF_Err_NONE) return ::testing::AssertionFailure() << "setup";
        for (const auto& [name, value] : case_.params) {
            std::string error;
            if (!host_.Params().SetFromText(name, value, error))
                return ::testing::AssertionFailure() << error;
        }
        return ::testing::AssertionSuccess();
    }

    Rendered Render() {
        FrameRequest request;
        request.input = &input_;
        request.bitDepth = case_.bitDepth;
        request.time = case_.time;
        request.downsampleX = case_.downsample;
        request.downsampleY = case_.downsample;
        FrameResult r = host_.RenderFrame(request);
        Rendered out;
        out.preRender = r.preRender;
        out.render = r.render;
        out.rect = r.resultRect;
        if (r.output)
            for (A_long y = 0; y < r.output->Height(); ++y)
                out.bytes.insert(out.bytes.end(), r.output->Row(y),
                                 r.output->Row(y) + r.output->Width() * r.output->BytesPerPixel());
        return out;
    }

private:
    Host host_;
    const FrameCase& case_;
    HostWorld input_;
};

bool Same(const Rendered& a, const Rendered& b) {
    return a.preRender == b.preRender && a.render == b.render &&
           std::memcmp(&a.rect, &b.rect, sizeof a.rect) == 0 && a.bytes == b.bytes;
}

TEST_F(ModuleTest, FramesRenderedAtOnceMatchFramesRenderedAlone) {
    ASSERT_EQ(host().GlobalSetup(), PF_Err_NONE);
    ASSERT_EQ(host().ParamsSetup(), PF_Err_NONE);
    const PF_Handle globalData = host().OutData().global_data;
    ASSERT_NE(globalData, nullptr);

    std::vector<std::unique_ptr<RenderThreadHost>> threads;
    std::vector<Rendered> alone;
    for (const FrameCase& c : kCases) {
        threads.push_back(std::make_unique<RenderThreadHost>(module_, globalData, c,
                                                             static_cast<int>(threads.size())));
        ASSERT_TRUE(threads.back()->SetUp()) << c.label;
        alone.push_back(threads.back()->Render());
        ASSERT_EQ(alone.back().render, PF_Err_NONE) << c.label;
        ASSERT_FALSE(alone.back().bytes.empty()) << c.label;
    }

    constexpr int kRounds = 3;
    std::atomic<int> ready{0};
    std::vector<std::vector<Rendered>> together(threads.size());
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads.size(); ++t) {
        workers.emplace_back([&, t] {
            ++ready;
            while (ready.load() < static_cast<int>(threads.size())) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round)
                together[t].push_back(threads[t]->Render());
        });
    }
    // Meanwhile the host's main thread applies the effect elsewhere: parameter setup again.
    int setups = 0;
    while (ready.load() < static_cast<int>(threads.size())) std::this_thread::yield();
    for (; setups < 20; ++setups) ASSERT_EQ(host().ParamsSetup(), PF_Err_NONE);
    for (std::thread& w : workers) w.join();

    for (std::size_t t = 0; t < threads.size(); ++t) {
        ASSERT_EQ(together[t].size(), static_cast<std::size_t>(kRounds));
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(Same(together[t][round], alone[t]))
                << kCases[t].label << ", round " << round << ": render "
                << together[t][round].render << ", " << together[t][round].bytes.size()
                << " bytes against " << alone[t].bytes.size();
    }
    // The frames differ from each other: each thread really rendered its own.
    EXPECT_NE(alone[0].bytes, alone[1].bytes);
    EXPECT_EQ(host().GlobalSetdown(), PF_Err_NONE);
}

}  // namespace

}  // namespace quivera
