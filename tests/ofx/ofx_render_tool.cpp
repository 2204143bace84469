// quivera-ofx-render: renders a picture through an OpenFX bundle with our OpenFX host, the
// way quivera-render renders it through the plug-in module, and writes the frame as the
// compositing host's world (.qvraw keeps it exactly; PNG where a picture is wanted), so
// that the two tools' files can be compared byte for byte.
//
//   quivera-ofx-render --bundle DIR --input PICTURE --output FILE [--mask PICTURE]
//       [--depth 8|16|32] [--param "NAME=VALUE"]... [--frame N] [--first-frame F]
//       [--fps F] [--downsample N]
//   quivera-ofx-render --bundle DIR --list-params
//
// Frame N is the clip's frame first-frame + N at F frames per second (quivera-render's
// frame N at the same rate); --downsample N renders at a scale of 1 / N. --list-params
// prints the parameters the bundle describes in the general context as the README's
// Markdown table.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/image_io.h"
#include "effect/ofx/ofx_effect.h"
#include "effect/params/param_table.h"
#include "tests/ofx/ofx_test_host.h"
#include "tests/ofx/ofx_test_support.h"

using namespace quivera;
using namespace quivera::ofx_test;

namespace {

// Prints the message with the tool's prefix on stderr and returns 1, so `main` can end with
// `return Fail(...)` as its exit status.
int Fail(const std::string& message) {
    std::fprintf(stderr, "quivera-ofx-render: %s\n", message.c_str());
    return 1;
}

// "%g" drops trailing zeros: 0.5 prints as "0.5", 100 as "100", and 1e-7 as "1e-07".
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    // The separator goes only between parts, so {"a", "b", "c"} with ", " gives "a, b, c" and an
    // empty list gives "".
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// One row per parameter in the order the host shows them, then the mask clip.
int ListParams(TestHost& host) {
    // The general-context descriptor exists only after this succeeds, which the dereference below
    // relies on.
    if (host.DescribeInContext(ofx::kContextGeneral) != ofx::kStatOK)
        return Fail("describe in context failed");
    const Effect& effect = *host.ContextDescriptor(ofx::kContextGeneral);
    std::printf(
        "| Parameter | Script name | Group | OpenFX kind | Range (display range) | Default |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // Turns a parent group's script name into its label, falling back to the name itself when no
    // parameter has that name.
    auto label = [&](const std::string& name) {
        const Param* p = effect.params.Find(name);
        return p ? p->props.String(ofx::kPropLabel) : name;
    };
    for (const auto& param : effect.params.params) {
        const PropertySet& p = param->props;
        const std::string parent = p.String(ofx::kParamPropParent);
        std::string kind, range, dflt;
        if (param->type == ofx::kParamTypeGroup) {
            // A group without the open flag is read as open, through the fallback of 1.
            kind = p.Int(ofx::kParamPropGroupOpen, 0, 1) ? "group" : "group, closed";
        } else if (param->type == ofx::kParamTypeChoice) {
            const auto options = p.Strings(ofx::kParamPropChoiceOption);
            kind = "choice: " + Joined(options, ", ");
            const int d = p.Int(ofx::kParamPropDefault);
            // The default is an index into the options: options {"a", "b"} with default 1 give
            // "b", and an out-of-range index leaves the cell empty.
            dflt = d >= 0 && d < static_cast<int>(options.size())
                       ? options[static_cast<std::size_t>(d)]
                       : "";
        } else if (param->type == ofx::kParamTypeBoolean) {
            kind = "boolean";
            dflt = p.Int(ofx::kParamPropDefault) ? "on" : "off";
        } else if (param->type == ofx::kParamTypeDouble2D) {
            kind = "2D position, canonical coordinates";
            dflt = "(" + Number(p.Double(ofx::kParamPropDefault, 0)) + ", " +
                   Number(p.Double(ofx::kParamPropDefault, 1)) +
                   ") normalised: the top-left corner";
        } else {
            // Every type not handled above is listed as a double.
            const bool angle = p.String(ofx::kParamPropDoubleType) == ofx::kParamDoubleTypeAngle;
            kind = angle ? "double, angle in degrees" : "double";
            // A hard range is printed only when a minimum is declared; the display range is always
            // printed. Min 0, max 100 and display 0 to 10 give "0 to 100 (0 to 10)".
            if (p.Has(ofx::kParamPropMin))
                range = Number(p.Double(ofx::kParamPropMin)) + " to " +
                        Number(p.Double(ofx::kParamPropMax)) + " ";
            range += "(" + Number(p.Double(ofx::kParamPropDisplayMin)) + " to " +
                     Number(p.Double(ofx::kParamPropDisplayMax)) + ")";
            dflt = Number(p.Double(ofx::kParamPropDefault));
            if (!angle) kind += ", decimals " + std::to_string(p.Int(ofx::kParamPropDigits));
        }
        // Top-level parameters have an empty parent and so an empty group cell.
        std::printf("| %s | `%s` | %s | %s | %s | %s |\n", p.String(ofx::kPropLabel).c_str(),
                    param->name.c_str(), parent.empty() ? "" : label(parent).c_str(), kind.c_str(),
                    range.c_str(), dflt.c_str());
    }
    // The mask row appears only when the general-context descriptor defines a mask clip. Its group
    // cell comes from the group of the layer mask parameter.
    if (const Clip* mask = effect.FindClip(ofx::kClipMask))
        std::printf(
            "| %s | clip `%s` | %s | optional mask clip (general context): %s | | none |\n",
            mask->props.String(ofx::kPropLabel).c_str(), mask->name.c_str(),
            label(ofx::ScriptName(FindParam(FindParam(kParamLayerMask)->group)->name)).c_str(),
            Joined(mask->props.Strings(ofx::kPropSupportedComponents), ", ").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bundle, input, output, mask;
    // Depth 0 stands for "take the input picture's depth", and a downsample of 1 renders at full
    // size.
    int bits = 0, downsample = 1;
    long frame = 0;
    double firstFrame = 0, fps = 24;
    std::vector<std::pair<std::string, std::string>> params;
    bool listParams = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // This is the only option without a value; every other one consumes the next argument.
        if (a == "--list-params") {
            listParams = true;
            continue;
        }
        // An option as the last argument has no value, so parsing stops with an error.
        if (i + 1 >= argc) return Fail("missing value after " + a);
        const std::string v = argv[++i];
        if (a == "--bundle")
            bundle = v;
        else if (a == "--input")
            input = v;
        else if (a == "--output")
            output = v;
        else if (a == "--mask")
            mask = v;
        else if (a == "--depth")
            bits = std::atoi(v.c_str());
        else if (a == "--frame")
            frame = std::atol(v.c_str());
        else if (a == "--first-frame")
            firstFrame = std::atof(v.c_str());
        else if (a == "--fps")
            fps = std::atof(v.c_str());
        else if (a == "--downsample")
            downsample = std::atoi(v.c_str());
        else if (a == "--param") {
            // The split is at the first '=', so "a=b=c" sets parameter "a" to "b=c".
            const std::size_t eq = v.find('=');
            if (eq == std::string::npos) return Fail("--param wants NAME=VALUE");
            params.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else {
            return Fail("unknown option " + a);
        }
    }
    std::string error;
    // List mode needs only the bundle and ignores every other option.
    if (listParams) {
        TestHost host;
        if (!host.Load(TestHost::BinaryOfBundle(bundle), error)) return Fail(error);
        return ListParams(host);
    }
    if (bundle.empty() || input.empty() || output.empty())
        return Fail("--bundle, --input and --output are needed");
    Image picture, maskPicture;
    if (!ReadImage(input, picture, error)) return Fail(error);
    if (!mask.empty() && !ReadImage(mask, maskPicture, error)) return Fail(error);
    // `atoi` gives 0 for text that is not a number, so an unreadable --depth also falls back to
    // the picture's depth.
    if (bits == 0) bits = picture.bits;
    // 8, 16 and 32 bits give 1, 2 and 4 bytes per channel; the value is used only after the check
    // below.
    const int bpc = bits / 8;
    if (bits != 8 && bits != 16 && bits != 32) return Fail("--depth 8, 16 or 32");
    // Integer pictures keep their values: their depth is the frame's, or float.
    for (const Image* image : {&picture, &maskPicture})
        if (image->width > 0 && image->bits != 32 && bits != 32 && image->bits != bits)
            return Fail("an integer picture renders at its own depth or at 32");
    // `atoi` gives 0 for text that is not a number, so such a value is refused here too.
    if (downsample < 1) return Fail("--downsample wants a whole number from 1");

    TestHost host;
    if (!host.Load(TestHost::BinaryOfBundle(bundle), error)) return Fail(error);
    // Only the general context has the mask clip this tool connects, so without a mask the filter
    // context is enough.
    const std::string context = mask.empty() ? ofx::kContextFilter : ofx::kContextGeneral;
    if (host.DescribeInContext(context) != ofx::kStatOK) return Fail("describe in context failed");
    // Must come before `CreateInstance`, which copies the project size into the instance and
    // scales normalised 2D defaults by it.
    host.SetProjectSize(
        PointD{static_cast<double>(picture.width), static_cast<double>(picture.height)});
    Effect* instance = host.CreateInstance(context, DepthOf(bpc), fps, firstFrame);
    if (!instance) return Fail("the instance could not be created");
    host.Connect(instance, ofx::kClipSource, PictureFromImage(picture, bpc));
    if (!mask.empty()) host.Connect(instance, ofx::kClipMask, PictureFromImage(maskPicture, bpc));
    const RectD layer{0, 0, static_cast<double>(picture.width),
                      static_cast<double>(picture.height)};
    for (const auto& [name, value] : params)
        if (!SetParamText(host, instance, name, value, layer, 1, error)) return Fail(error);
    // Runs after the parameters and clips are set, since the reply sets the output's
    // premultiplication that the render will use.
    if (host.ClipPreferences(instance) != ofx::kStatOK) return Fail("clip preferences failed");

    RenderRequest request;
    // With first frame 100 and --frame 3, the render time is 103.
    request.time = firstFrame + static_cast<double>(frame);
    // For example, --downsample 2 gives a scale of 0.5 on both axes.
    request.renderScale = PointD{1.0 / downsample, 1.0 / downsample};
    const RenderResult result = host.Render(instance, request);
    if (result.status != ofx::kStatOK)
        return Fail("the render failed with status " + std::to_string(result.status));
    // The output's place relative to the layer's top-left corner at this scale.
    const int layerHeight = (picture.height + downsample - 1) / downsample;
    const auto world =
        WorldFromPicture(result.output, result.bounds.x1, layerHeight - result.bounds.y2);
    if (!WriteWorld(output, *world, error)) return Fail(error);
    return 0;
}
