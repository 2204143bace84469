// The frei0r build of the effect: a filter that ffmpeg, MLT (melt, Kdenlive, Shotcut) and
// other frei0r hosts load. A second thin shell over the same renderer as the plug-in
// module: it keeps each instance's parameter values, turns the host's RGBA frames into
// the renderer's ARGB views and back, and renders 8-bit frames at the host's time.
//
// Nothing is shared between instances but the process-wide worker pool, which serves one
// pass at a time: instances may be driven from several threads at once, as frei0r allows.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "effect/frei0r/frei0r_params.h"
#include "effect/render/frame_context.h"
#include "effect/render/render_haze.h"
#include "effect/render/schedule/band_scheduler.h"
#include "effect_identity.h"

namespace quivera::frei0r {
namespace {

// Frames larger than this (pixels) are refused: 16 K x 16 K.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

struct Instance {
    std::int32_t width;
    std::int32_t height;
    Frei0rValues values;
    std::vector<std::uint8_t> input;  // the host's frame as ARGB, for the renderer
};

ImageView ArgbView(std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    ImageView view;
    view.row_bytes = width * 4;
    view.bytes_per_channel = 1;
    view.width = width;
    view.height = height;
    view.pixels = pixels;
    return view;
}

// RGBA (frei0r's byte order) to ARGB (the renderer's) and back, byte for byte.
void RgbaToArgb(const std::uint8_t* from, std::uint8_t* to, std::size_t pixels) {
    for (std::size_t p = 0; p < pixels; ++p, from += 4, to += 4) {
        const std::uint8_t r = from[0], g = from[1], b = from[2], a = from[3];
        to[0] = a;
        to[1] = r;
        to[2] = g;
        to[3] = b;
    }
}

void ArgbToRgbaInPlace(std::uint8_t* pixels, std::size_t count) {
    for (std::size_t p = 0; p < count; ++p, pixels += 4) {
        const std::uint8_t a = pixels[0], r = pixels[1], g = pixels[2], b = pixels[3];
        pixels[0] = r;
        pixels[1] = g;
        pixels[2] = b;
        pixels[3] = a;
    }
}

void Render(Instance& instance, double time, const std::uint32_t* inframe,
            std::uint32_t* outframe) {
    const std::size_t pixels = static_cast<std::size_t>(instance.width) * instance.height;
    auto* out = reinterpret_cast<std::uint8_t*>(outframe);
    // Copied first: a host may hand the same buffer as input and output.
    RgbaToArgb(reinterpret_cast<const std::uint8_t*>(inframe), instance.input.data(), pixels);
    FrameContext frame;
    frame.input = ArgbView(instance.input.data(), instance.width, instance.height);
    frame.output = ArgbView(out, instance.width, instance.height);
    frame.bytes_per_channel = 1;
    const float seconds = std::isfinite(time) ? static_cast<float>(time) : 0.0f;
    bool rendered = false;
    try {
        rendered = RenderHaze<Depth8>(
            frame, quivera::frei0r::SettingsFrom(instance.values, instance.width, instance.height),
            ImageView{}, seconds);
    } catch (const std::exception&) {
        // No memory for the frame's buffers (std::bad_alloc) or no worker threads from the
        // system (std::system_error): the renderer has freed its buffers on the way out,
        // and no exception may cross frei0r's C interface into the host. Handled below
        // like a failed band.
    }
    // frei0r has no way to report a failure (no memory, a band that failed after its
    // crash report): the frame goes on unchanged rather than half rendered.
    if (!rendered) std::memcpy(out, instance.input.data(), pixels * 4);
    ArgbToRgbaInPlace(out, pixels);
}

}  // namespace
}  // namespace quivera::frei0r

// The entry points speak frei0r's C interface; everything they reach is ours.
using namespace quivera;
using namespace quivera::frei0r;

#define QUIVERA_F0R_EXPORT __attribute__((visibility("default")))

extern "C" {

QUIVERA_F0R_EXPORT int f0r_init() {
    return 1;
}

// The pool goes with the host's last use of the module; a later render starts a new one.
QUIVERA_F0R_EXPORT void f0r_deinit() {
    ShutdownWorkerPool();
}

QUIVERA_F0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    if (!info) return;
    info->name = identity::kName;
    info->author = identity::kCompany;
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = identity::kVersionMajor;
    info->minor_version = identity::kVersionMinor;
    info->num_params = kOfferedCount;
    info->explanation = identity::kDescription;
}

QUIVERA_F0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    if (!info || param_index < 0 || param_index >= kOfferedCount) return;
    const ParamSpec& entry = *kOffered[param_index];
    info->name = entry.name;
    switch (TypeOf(entry)) {
        case Frei0rType::Bool:
            info->type = F0R_PARAM_BOOL;
            break;
        case Frei0rType::Position:
            info->type = F0R_PARAM_POSITION;
            break;
        case Frei0rType::Double:
            info->type = F0R_PARAM_DOUBLE;
            break;
    }
    info->explanation = Explanation(param_index);
}

QUIVERA_F0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    if (width == 0 || height == 0 || std::uint64_t{width} * height > kMaxPixels) return nullptr;
    try {
        auto instance = std::make_unique<Instance>();
        instance->width = static_cast<std::int32_t>(width);
        instance->height = static_cast<std::int32_t>(height);
        DefaultValues(instance->values);
        instance->input.resize(std::size_t{width} * height * 4);
        return instance.release();  // the host owns it until f0r_destruct
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QUIVERA_F0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
    std::unique_ptr<Instance> owned(static_cast<Instance*>(instance));
}

QUIVERA_F0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param,
                                            int param_index) {
    if (!instance || !param || param_index < 0 || param_index >= kOfferedCount) return;
    Frei0rValue& value = static_cast<Instance*>(instance)->values[param_index];
    if (TypeOf(*kOffered[param_index]) == Frei0rType::Position) {
        const auto* position = static_cast<const f0r_param_position_t*>(param);
        value.v = position->x;
        value.y = position->y;
    } else {
        value.v = *static_cast<const double*>(param);
    }
}

QUIVERA_F0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param,
                                            int param_index) {
    if (!instance || !param || param_index < 0 || param_index >= kOfferedCount) return;
    const Frei0rValue& value = static_cast<const Instance*>(instance)->values[param_index];
    if (TypeOf(*kOffered[param_index]) == Frei0rType::Position) {
        auto* position = static_cast<f0r_param_position_t*>(param);
        position->x = value.v;
        position->y = value.y;
    } else {
        *static_cast<double*>(param) = value.v;
    }
}

QUIVERA_F0R_EXPORT void f0r_update(f0r_instance_t instance, double time,
                                   const std::uint32_t* inframe, std::uint32_t* outframe) {
    if (!instance || !inframe || !outframe) return;
    Render(*static_cast<Instance*>(instance), time, inframe, outframe);
}

}  // extern "C"
