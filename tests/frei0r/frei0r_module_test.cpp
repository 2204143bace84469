// The frei0r build loaded the way frei0r hosts load it: dlopen and the f0r_* entry points
// of the published header, nothing of ours. What ffmpeg and melt make of it is shown by
// the tests beside this one, with the real programs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <frei0r.h>
}

namespace quivera {

namespace {

// Loads the module with RTLD_NOW, so unresolved symbols fail at load time, and with RTLD_LOCAL, so
// its symbols stay out of the global namespace. It then looks up each entry point by its frei0r
// name. A missing symbol leaves its pointer null, and Complete() reports whether everything
// resolved. The library is unloaded on destruction.
class Frei0rModule {
public:
    // When dlopen fails, every pointer stays null, so Complete() is false and the dlerror() in
    // SetUp gives the reason.
    Frei0rModule() : handle_(dlopen(QUIVERA_FREI0R_MODULE, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) return;
        Find(init, "f0r_init");
        Find(deinit, "f0r_deinit");
        Find(pluginInfo, "f0r_get_plugin_info");
        Find(paramInfo, "f0r_get_param_info");
        Find(construct, "f0r_construct");
        Find(destruct, "f0r_destruct");
        Find(setParam, "f0r_set_param_value");
        Find(getParam, "f0r_get_param_value");
        Find(update, "f0r_update");
    }
    ~Frei0rModule() {
        if (handle_) dlclose(handle_);
    }
    bool Complete() const {
        return handle_ && init && deinit && pluginInfo && paramInfo && construct && destruct &&
               setParam && getParam && update;
    }

    // The pointer types come from the header's own declarations, so every call below uses the
    // published signatures.
    decltype(&f0r_init) init = nullptr;
    decltype(&f0r_deinit) deinit = nullptr;
    decltype(&f0r_get_plugin_info) pluginInfo = nullptr;
    decltype(&f0r_get_param_info) paramInfo = nullptr;
    decltype(&f0r_construct) construct = nullptr;
    decltype(&f0r_destruct) destruct = nullptr;
    decltype(&f0r_set_param_value) setParam = nullptr;
    decltype(&f0r_get_param_value) getParam = nullptr;
    decltype(&f0r_update) update = nullptr;

private:
    // Casts dlsym's void* to the function pointer type. The result is null when the symbol is
    // absent.
    template <class F>
    void Find(F& function, const char* name) {
        function = reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_;
};

// Each test loads the module afresh, calls f0r_init and reads the plugin info before anything
// else. Instances live in test-body locals, so they are destroyed first; f0r_deinit follows in
// TearDown, and the library is unloaded last when f0r is destroyed.
class Frei0rTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(f0r.Complete()) << dlerror();
        ASSERT_EQ(f0r.init(), 1);
        f0r.pluginInfo(&info);
    }
    void TearDown() override { f0r.deinit(); }

    // Asks the module for each parameter's info in turn and matches the name. It returns -1 and
    // records a failure when the name is absent.
    int Index(const char* name) {
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t p{};
            f0r.paramInfo(&p, i);
            if (std::strcmp(p.name, name) == 0) return i;
        }
        ADD_FAILURE() << "no parameter " << name;
        return -1;
    }

    // An instance owned by the test; the host owns instances between construct and destruct.
    using InstancePtr = std::unique_ptr<void, void (*)(f0r_instance_t)>;
    // Uses f0r_destruct as the deleter. unique_ptr calls no deleter for a null pointer, so a
    // refused construct needs no cleanup.
    InstancePtr Make(unsigned width, unsigned height) {
        return InstancePtr(f0r.construct(width, height), f0r.destruct);
    }
    // Boolean parameters are set through here too, since frei0r's bool type is a double.
    void SetDouble(void* instance, const char* name, double v) {
        f0r.setParam(instance, &v, Index(name));
    }

    Frei0rModule f0r;
    f0r_plugin_info_t info{};
};

// Frames aligned as frei0r asks (16 bytes), filled with a pattern that has edges to move
// and an alpha that varies.
struct Frame {
    // Allocates four extra 32-bit words (16 bytes) so that data() can skip forward to a 16-byte
    // boundary and still leave width × height pixels. For example, an address ending in 0x8 skips
    // (16 − 8) % 16 = 8 bytes, which is two words.
    Frame(unsigned w, unsigned h) : width(w), height(h), pixels(std::size_t{w} * h + 4) {}
    std::uint32_t* data() {
        auto address = reinterpret_cast<std::uintptr_t>(pixels.data());
        return pixels.data() + ((16 - address % 16) % 16) / 4;
    }
    // Copies only the aligned width × height × 4 bytes, so the skipped padding never enters a
    // comparison.
    std::vector<std::uint8_t> Bytes() {
        const auto* p = reinterpret_cast<const std::uint8_t*>(data());
        return std::vector<std::uint8_t>(p, p + std::size_t{width} * height * 4);
    }
    // Byte 0 is an 8-pixel checkerboard of 20 and 220, giving edges to displace. Bytes 1 and 2
    // ramp across x and y. Byte 3, alpha, falls from 255 toward 128; at width 64, x = 63 gives 255
    // − 126 = 129.
    void FillPattern() {
        auto* p = reinterpret_cast<std::uint8_t*>(data());
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x, p += 4) {
                p[0] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 200 + 20);
                p[1] = static_cast<std::uint8_t>(x * 255 / width);
                p[2] = static_cast<std::uint8_t>(y * 255 / height);
                p[3] = static_cast<std::uint8_t>(255 - x * 128 / width);
            }
    }
    unsigned width, height;
    std::vector<std::uint32_t> pixels;
};

TEST_F(Frei0rTest, IsAnRgbaFilterWithEveryValueParameterOfTheEffect) {
    EXPECT_STREQ(info.name, "Quivera");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    // The count of 17 leaves out the groups and the mask layer. Each parameter must use one of
    // three frei0r types and carry an explanation.
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    // The effect's 22 declarations less two groups (start and end each) and the mask layer.
    ASSERT_EQ(info.num_params, 17);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p{};
        f0r.paramInfo(&p, i);
        ASSERT_NE(p.name, nullptr);
        EXPECT_TRUE(p.type == F0R_PARAM_DOUBLE || p.type == F0R_PARAM_BOOL ||
                    p.type == F0R_PARAM_POSITION)
            << p.name;
        EXPECT_NE(p.explanation, nullptr) << p.name;
    }
}

// What a frei0r host lists, in order: the effect's names, frei0r's types, and texts that
// say how 0..1 maps onto each value (the README's table in words).
TEST_F(Frei0rTest, ListsEachParameterWithItsTypeAndMapping) {
    EXPECT_STREQ(info.author, "Orvalen");
    EXPECT_EQ(info.major_version, 1);
    EXPECT_EQ(info.minor_version, 0);
    struct Expected {
        const char* name;
        int type;
        const char* explanation;
    };
    const Expected expected[] = {
        {"Noise Pattern", F0R_PARAM_DOUBLE, "Fire (0), Smoke (0.5) or Incendiary (1)"},
        {"Distortion Amount", F0R_PARAM_DOUBLE, "Largest displacement: 0..1 is 0..100 pixels"},
        {"Heat Amount", F0R_PARAM_DOUBLE, "Widest heat blur: 0..1 is 0..100 pixels"},
        {"Heat Bias", F0R_PARAM_DOUBLE, "Noise below which nothing is blurred"},
        {"Noise Scale", F0R_PARAM_DOUBLE, "Noise cell size: 0..1 is 1..1000 pixels"},
        {"Noise Speed", F0R_PARAM_DOUBLE, "How fast the noise evolves: 0..1 is 0..5"},
        {"Heat Softness", F0R_PARAM_DOUBLE, "Smoothing of the heat map: 0..1 is 0..20 pixels"},
        {"Noise Offset", F0R_PARAM_POSITION,
         "Origin of the noise, as a fraction of the frame's width and height"},
        {"Noise Complexity", F0R_PARAM_DOUBLE, "Noise octaves: 0..1 is 1..10"},
        {"Noise Gamma", F0R_PARAM_DOUBLE, "Shape of the noise: 0..1 is 0..5"},
        {"Noise Aspect Ratio", F0R_PARAM_DOUBLE, "Horizontal stretch of the noise: 0..1 is -1..1"},
        {"Wind Speed", F0R_PARAM_DOUBLE, "Drift of the noise: 0..1 is -200..200 (0.5 is still)"},
        {"Wind Direction", F0R_PARAM_DOUBLE, "Direction of the drift: 0..1 is 0..360 degrees"},
        {"Mask Mode", F0R_PARAM_DOUBLE,
         "Alpha (0), Luminance (1/3), Alpha Inverted (2/3) or Luminance Inverted (1); a frei0r "
         "filter has no mask layer, so this changes nothing"},
        {"Override Alpha", F0R_PARAM_BOOL,
         "Weaken the haze by the picture's alpha and make the result opaque"},
        {"Clip Bounds", F0R_PARAM_BOOL,
         "Keep the output at the layer's bounds; a frei0r frame never grows, so this changes "
         "nothing"},
        {"Render", F0R_PARAM_DOUBLE,
         "All (0), Displacement (1/3), Heat (2/3) or Noise Pattern (1)"},
    };
    // Checked before the loop so that expected[i] cannot run past its end. Entries compare by
    // index, so order matters.
    ASSERT_EQ(info.num_params, static_cast<int>(std::size(expected)));
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t p{};
        f0r.paramInfo(&p, i);
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(p.name, expected[i].name);
        EXPECT_EQ(p.type, expected[i].type);
        EXPECT_STREQ(p.explanation, expected[i].explanation);
    }
}

// A zero width or height yields a null instance, so there is nothing to destroy.
TEST_F(Frei0rTest, RefusesFramesWithoutPixels) {
    EXPECT_EQ(f0r.construct(0, 240), nullptr);
    EXPECT_EQ(f0r.construct(320, 0), nullptr);
}

// frei0r: f0r_get_param_value returns what was set, and f0r_update changes no parameter.
TEST_F(Frei0rTest, ParametersReadBackAsSetAcrossUpdates) {
    auto instance = Make(64, 48);
    ASSERT_TRUE(instance);
    // 1.7 lies outside 0..1 and must still read back unchanged: clamping happens only when
    // rendering. The position's negative y is read back as set too.
    const double amount = 0.3, outside = 1.7, off = 0.0;
    const f0r_param_position_t offset{0.25, -0.5};
    // The const_cast is needed because f0r_set_param_value takes a non-const pointer.
    f0r.setParam(instance.get(), const_cast<double*>(&amount), Index("Distortion Amount"));
    f0r.setParam(instance.get(), const_cast<double*>(&outside), Index("Heat Amount"));
    f0r.setParam(instance.get(), const_cast<double*>(&off), Index("Override Alpha"));
    f0r.setParam(instance.get(), const_cast<f0r_param_position_t*>(&offset), Index("Noise Offset"));
    Frame in(64, 48), out(64, 48);
    in.FillPattern();
    // An update runs between setting and reading, so the readback also shows that rendering leaves
    // the values alone.
    f0r.update(instance.get(), 0.5, in.data(), out.data());

    double v = -1;
    f0r.getParam(instance.get(), &v, Index("Distortion Amount"));
    EXPECT_EQ(v, amount);
    f0r.getParam(instance.get(), &v, Index("Heat Amount"));
    EXPECT_EQ(v, outside);
    f0r.getParam(instance.get(), &v, Index("Override Alpha"));
    EXPECT_EQ(v, off);
    f0r_param_position_t p{};
    f0r.getParam(instance.get(), &p, Index("Noise Offset"));
    EXPECT_EQ(p.x, offset.x);
    EXPECT_EQ(p.y, offset.y);
}

// A value beyond 0..1 renders as the nearest end of the range.
TEST_F(Frei0rTest, ValuesBeyondTheRangeRenderAsItsEnds) {
    Frame in(64, 48);
    in.FillPattern();
    // Each render uses a fresh instance, the same input and time 0.25, so only the amount differs.
    auto render = [&](double amount) {
        auto instance = Make(64, 48);
        SetDouble(instance.get(), "Distortion Amount", amount);
        Frame out(64, 48);
        f0r.update(instance.get(), 0.25, in.data(), out.data());
        return out.Bytes();
    };
    EXPECT_EQ(render(3.0), render(1.0));
    EXPECT_EQ(render(-2.0), render(0.0));
    // Without this difference, the two equalities above would hold even if the amount did nothing.
    EXPECT_NE(render(1.0), render(0.0));
}

// The same instance renders at 1.0, then 1.5, then 1.0 again. Equal outputs at 1.0 show that the
// output follows the time and not the history of calls.
TEST_F(Frei0rTest, TheFrameTimeDrivesTheNoise) {
    auto instance = Make(96, 64);
    Frame in(96, 64), first(96, 64), again(96, 64), later(96, 64);
    in.FillPattern();
    f0r.update(instance.get(), 1.0, in.data(), first.data());
    f0r.update(instance.get(), 1.5, in.data(), later.data());
    f0r.update(instance.get(), 1.0, in.data(), again.data());
    EXPECT_EQ(first.Bytes(), again.Bytes());
    EXPECT_NE(first.Bytes(), later.Bytes());
}

// Without distortion and heat the picture passes unchanged, every channel in its place
// (alpha included, with "Override Alpha" off).
TEST_F(Frei0rTest, NoHazeLeavesEveryByteInPlace) {
    auto instance = Make(64, 48);
    // Every other parameter keeps its module default.
    SetDouble(instance.get(), "Distortion Amount", 0);
    SetDouble(instance.get(), "Heat Amount", 0);
    SetDouble(instance.get(), "Override Alpha", 0);
    Frame in(64, 48), out(64, 48);
    in.FillPattern();
    f0r.update(instance.get(), 2.0, in.data(), out.data());
    EXPECT_EQ(out.Bytes(), in.Bytes());
}

// Some hosts render in place: the input buffer is the output buffer.
TEST_F(Frei0rTest, RendersInPlaceAsIntoAnotherBuffer) {
    auto instance = Make(64, 48);
    Frame in(64, 48), out(64, 48);
    in.FillPattern();
    f0r.update(instance.get(), 0.75, in.data(), out.data());
    // Renders into a separate buffer first and then in place at the same time. The in-place result
    // must match byte for byte.
    f0r.update(instance.get(), 0.75, in.data(), in.data());
    EXPECT_EQ(in.Bytes(), out.Bytes());
}

// frei0r lets different instances run on different threads at the same time; each must
// render exactly what it renders alone.
TEST_F(Frei0rTest, InstancesRenderIndependentlyOnSeveralThreads) {
    struct Job {
        unsigned width, height;
        double amount;
        std::vector<std::vector<std::uint8_t>> expected, got;
    };
    // Three different sizes and amounts, so one instance's state leaking into another would change
    // that instance's output.
    std::vector<Job> jobs = {{64, 48, 0.2, {}, {}}, {80, 40, 0.5, {}, {}}, {48, 96, 0.05, {}, {}}};
    // Frames at times k / 24 for k = 0..5.
    constexpr int kFrames = 6;
    auto run = [&](Job& job, std::vector<std::vector<std::uint8_t>>& into) {
        auto instance = Make(job.width, job.height);
        SetDouble(instance.get(), "Distortion Amount", job.amount);
        Frame in(job.width, job.height), out(job.width, job.height);
        in.FillPattern();
        for (int k = 0; k < kFrames; ++k) {
            f0r.update(instance.get(), k / 24.0, in.data(), out.data());
            into.push_back(out.Bytes());
        }
    };
    // The expected frames are rendered one job after another on this thread before any worker
    // starts.
    for (Job& job : jobs) run(job, job.expected);
    std::vector<std::thread> threads;
    // Each thread gets a pointer to its own job and writes only that job's got. The vector is
    // never resized while threads run, so the pointers stay valid.
    for (Job& job : jobs) threads.emplace_back([&, j = &job] { run(*j, j->got); });
    for (std::thread& t : threads) t.join();
    for (const Job& job : jobs) EXPECT_EQ(job.got, job.expected) << job.width << "x" << job.height;
}

}  // namespace

}  // namespace quivera
