/*
 * Command-line front end that loads a plug-in module, drives it through a Host and renders one or
 * more frames from an input picture to files. The exported runner wraps Run in a catch-all. Run
 * parses options, loads the module, runs global and parameter setup, applies --param values,
 * answers --list-params and --about, then hands over to Render, ending with global setdown on
 * every normal return after global setup succeeds. Render reads input and mask, charges each
 * picture and pixel world against --max-memory, builds 32-bit frame times with MakeTimeline and
 * writes each frame. Doing objects keep gActivity naming the current step, so an escaping
 * exception gets a matching exit code.
 */
#include "quivera_render.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "host.h"
#include "image.h"
#include "image_io.h"
#include "memory_limit.h"
#include "plugin_module.h"

namespace {

// Printed before the list of image formats, which is only known at run time; kUsageTail follows
// that list.
constexpr char kUsageHead[] =
    "quivera-render: renders the Quivera heat-haze effect through the real plug-in module,\n"
    "exactly as the compositing host drives it.\n"
    "\n"
    "Usage:\n"
    "  quivera-render --input IMAGE --output FILE [options]\n"
    "  quivera-render --about | --list-params\n"
    "\n"
    "Rendering:\n"
    "  --input IMAGE            the layer to render\n"
    "  --output FILE            where to write the frame; for sequences a run of '#' in the\n"
    "                           name becomes the frame number (out.####.png -> out.0000.png ...)\n"
    "                           The file appears complete or not at all.\n"
    "  --depth 8|16|32          bits per channel of the host's pixel worlds (32: float);\n"
    "                           default: the input's (8, 16, or 32 for float pictures)\n"
    "  --param \"NAME=VALUE\"     set a parameter by its display name (repeatable), e.g.\n"
    "                           --param \"Distortion Amount=20\" --param \"Noise Pattern=Smoke\".\n"
    "                           VALUE: a number for sliders and angles (degrees), x,y for\n"
    "                           \"Noise Offset\", on or off for check boxes, a choice name or its\n"
    "                           number (from 1) for popups. Unknown names, values of the wrong\n"
    "                           kind and values outside the valid range are refused.\n"
    "  --mask IMAGE             the \"Layer Mask\" layer (see \"Mask Mode\")\n"
    "  --frames N               render N frames (default 1)\n"
    "  --fps F                  frames per second of the sequence (default 24)\n"
    "  --start SECONDS          time of the first frame (default 0)\n"
    "  --downsample X[,Y]       the host's downsample factors, e.g. 1/2 or 1/2,1/4 (default\n"
    "                           1/1): input and mask are reduced and the output is that small\n"
    "  --pixel-aspect N/D       pixel aspect ratio of the layer (default 1/1)\n"
    "  --max-memory BYTES       memory the pictures and pixel worlds may take, e.g. 512M or\n"
    "                           8G (default 4G; 1G in 32-bit builds). A picture whose header\n"
    "                           claims more is refused before it is decoded.\n"
    "  --quiet                  no progress bar\n"
    "\n"
    "Information:\n"
    "  --about                  print the effect's about text\n"
    "  --list-params            print every parameter the effect declares (index, identifier,\n"
    "                           name, kind, ranges, default, precision, flags, choices) and the\n"
    "                           final parameter count; --param values are checked first\n"
    "  --plugin PATH            plug-in module to load (default: the module beside this program)\n"
    "  --help                   print this text\n"
    "\n"
    "Exercising the effect as a host may (testing):\n"
    "  --refuse-checkout WHAT   the host refuses a checkout: input-layer (smart pre-render),\n"
    "                           input, mask or output (smart render pixels)\n"
    "  --omit-layer WHAT        the host hands out no pixels for input or mask, without error\n"
    "  --row-padding BYTES      extra bytes at the end of every output row\n"
    "  --inject-host-fault KIND make a host callback fail while the module runs global setup,\n"
    "                           print that command's result, then drive the module on as usual.\n"
    "                           KIND: access-violation (the callback touches memory it does\n"
    "                           not own; caught on Windows), exception (the callback throws a\n"
    "                           C++ exception), handled (the callback faults and handles that\n"
    "                           itself)\n"
    "\n";

constexpr char kUsageTail[] =
    "\n"
    "16-bit values: the host's worlds hold 0 to 32768, files 0 to 65535; a file value f\n"
    "becomes (f * 32768 + 32767) / 65535 and a world value w is written as\n"
    "(w * 65535 + 16384) / 32768. Float worlds are written as 16-bit PNG or as float where\n"
    "the format holds floats.\n"
    "\n"
    "Exit codes: 0 success; 1 the effect failed a command; 2 bad command line or parameter\n"
    "value; 3 the plug-in module cannot be loaded or is refused (on Windows it needs a\n"
    "property list in the host's format, and its answers at global and parameter setup must\n"
    "agree with it); 4 an image cannot be read or written, or needs more memory than\n"
    "--max-memory allows.\n";

// Parse fills these. A depth of 0 means the input picture's own bit depth, and an empty plugin
// means the module beside the executable.
struct Options {
    std::string plugin, input, output, mask;
    int depth = 0;
    int frames = 1;
    double fps = 24;
    double start = 0;
    PF_RationalScale downsampleX{1, 1}, downsampleY{1, 1}, pixelAspect{1, 1};
    bool about = false, listParams = false, help = false, quiet = false;
    std::vector<std::string> params;
    std::vector<HostCheckout> refused, omitted;
    A_long rowPadding = 0;
    HostFault fault = HostFault::None;
    std::uint64_t maxMemory = kDefaultMaxMemory;
};

// What the tool is doing, for an exception that escapes it (the image library running out
// of memory, say): its exit code and what to call the step in the message. The innermost
// step is kept while the exception unwinds.
struct Activity {
    int exitCode = 1;
    std::string what = "quivera-render";
};
// Read only by the catch handlers of the exported runner; Doing keeps it current.
Activity gActivity;

class Doing {
public:
    // Saves the enclosing activity and installs a new one for this scope.
    Doing(int exitCode, std::string what) : saved_(gActivity) {
        gActivity = Activity{exitCode, std::move(what)};
    }
    ~Doing() {
        // Restoring only when no exception is in flight leaves the innermost step in gActivity for
        // the catch handler. E.g. a bad_alloc while reading the mask reports exit 4 and "reading"
        // plus the mask path.
        if (std::uncaught_exceptions() == 0) gActivity = saved_;
    }
    Doing(const Doing&) = delete;
    Doing& operator=(const Doing&) = delete;

private:
    Activity saved_;
};

// Prints the message to stderr with the tool's prefix and passes the exit code through, so callers
// can write return Fail(code, ...).
int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "quivera-render: %s\n", message.c_str());
    return code;
}

// The whole text must be a base-10 integer within [low, high]; trailing characters, empty text or
// out-of-range values fail, and value is written even on failure.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// Rejects trailing characters, empty text, infinities and NaN.
bool ParseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// "4096", "512K", "512M", "8G" (binary multiples), from 1 MiB to 2^50 bytes.
bool ParseByteCount(const std::string& text, std::uint64_t& bytes) {
    if (text.empty()) return false;
    unsigned shift = 0;
    std::string digits = text;
    switch (text.back()) {
        case 'K':
        case 'k':
            shift = 10;
            break;
        case 'M':
        case 'm':
            shift = 20;
            break;
        case 'G':
        case 'g':
            shift = 30;
            break;
        default:
            break;
    }
    if (shift) digits.pop_back();
    long long n = 0;
    // The digit limit shrinks with the suffix so the shifted result stays within 2^50. "512M"
    // gives 512 << 20, while a plain "4096" parses but falls under the 1 MiB floor and is refused.
    if (!ParseInt(digits, 1, 1ll << (50 - shift), n)) return false;
    bytes = static_cast<std::uint64_t>(n) << shift;
    return bytes >= (1u << 20);
}

// "N/D" with 0 < N <= D when `atMostOne`, any positive N/D otherwise.
bool ParseRatio(const std::string& text, bool atMostOne, PF_RationalScale& ratio) {
    const auto slash = text.find('/');
    long long n = 0, d = 0;
    // Both parts must lie between 1 and 2^20; with atMostOne, 2/1 is refused and 1/4 is accepted.
    if (slash == std::string::npos || !ParseInt(text.substr(0, slash), 1, 1 << 20, n) ||
        !ParseInt(text.substr(slash + 1), 1, 1 << 20, d) || (atMostOne && n > d))
        return false;
    ratio = PF_RationalScale{static_cast<A_long>(n), static_cast<A_u_long>(d)};
    return true;
}

bool Parse(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Moves the next argument into v and advances the loop index, or records that the option
        // came last without a value.
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Builds the refusal from the option and the value it received.
        auto bad = [&](const char* what) {
            error = a + " takes " + what + ", not '" + v + "'";
            return false;
        };
        long long n = 0;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--about") {
            o.about = true;
        } else if (a == "--list-params") {
            o.listParams = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--plugin" || a == "--input" || a == "--output" || a == "--mask") {
            if (!value()) return false;
            (a == "--plugin"   ? o.plugin
             : a == "--input"  ? o.input
             : a == "--output" ? o.output
                               : o.mask) = v;
        } else if (a == "--param") {
            if (!value()) return false;
            if (v.find('=') == std::string::npos) return bad("NAME=VALUE");
            o.params.push_back(v);
        } else if (a == "--depth") {
            if (!value()) return false;
            if (v != "8" && v != "16" && v != "32") return bad("8, 16 or 32");
            // std::stoi cannot fail here since v was just checked.
            o.depth = std::stoi(v);
        } else if (a == "--frames") {
            if (!value()) return false;
            if (!ParseInt(v, 1, 1000000, n)) return bad("a number of frames from 1");
            o.frames = static_cast<int>(n);
        } else if (a == "--fps") {
            if (!value()) return false;
            if (!ParseDouble(v, o.fps) || o.fps <= 0 || o.fps > 1000)
                return bad("frames per second above 0");
        } else if (a == "--start") {
            if (!value()) return false;
            if (!ParseDouble(v, o.start) || std::fabs(o.start) > 86400)
                return bad("a time in seconds");
        } else if (a == "--downsample") {
            if (!value()) return false;
            // Without a comma, both axes take the whole value: "1/2" sets X and Y to 1/2, while
            // "1/2,1/4" sets X to 1/2 and Y to 1/4.
            const auto comma = v.find(',');
            if (!ParseRatio(v.substr(0, comma), true, o.downsampleX) ||
                !ParseRatio(comma == std::string::npos ? v : v.substr(comma + 1), true,
                            o.downsampleY))
                return bad("factors N/D of at most 1, e.g. 1/2 or 1/2,1/4");
        } else if (a == "--pixel-aspect") {
            if (!value()) return false;
            if (!ParseRatio(v, false, o.pixelAspect)) return bad("a ratio N/D, e.g. 10/11");
        } else if (a == "--refuse-checkout" || a == "--omit-layer") {
            if (!value()) return false;
            const bool refuse = a == "--refuse-checkout";
            HostCheckout c;
            // input-layer and output are accepted only for refusals; --omit-layer takes input or
            // mask.
            if (refuse && v == "input-layer")
                c = HostCheckout::InputLayer;
            else if (v == "input")
                c = HostCheckout::InputPixels;
            else if (v == "mask")
                c = HostCheckout::MaskPixels;
            else if (refuse && v == "output")
                c = HostCheckout::Output;
            else
                return bad(refuse ? "input-layer, input, mask or output" : "input or mask");
            (refuse ? o.refused : o.omitted).push_back(c);
        } else if (a == "--row-padding") {
            if (!value()) return false;
            if (!ParseInt(v, 0, 4096, n)) return bad("a number of bytes from 0 to 4096");
            o.rowPadding = static_cast<A_long>(n);
        } else if (a == "--max-memory") {
            if (!value()) return false;
            if (!ParseByteCount(v, o.maxMemory)) return bad("a size from 1M, e.g. 512M or 8G");
        } else if (a == "--inject-host-fault") {
            if (!value()) return false;
            if (!ParseHostFault(v, o.fault)) return bad("access-violation, exception or handled");
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return false;
        }
    }
    // --input and --output come as a pair; with neither, only information is asked for.
    if (o.input.empty() != o.output.empty()) {
        error = o.input.empty() ? "--output needs --input" : "--input needs --output";
        return false;
    }
    // Several frames need a '#' run to give each file its own name; otherwise every frame would
    // write the same file.
    if (o.frames > 1 && o.output.find('#') == std::string::npos) {
        error = "a sequence needs a frame-number pattern in --output, e.g. out.####.png";
        return false;
    }
    return true;
}

void Report(const char* command, PF_Err result) {
    std::printf("%s: result %ld\n", command, static_cast<long>(result));
    std::fflush(stdout);
}

// Runs global setup with a faulty host callback, repeats global setup only if that call failed,
// then does parameter setup and setdown. The exit code rests on those three later results, not on
// the faulted one.
int InjectFault(Host& host, HostFault fault) {
    host.InjectFault(fault);
    const PF_Err faulted = host.GlobalSetup();
    std::printf("global setup with %s host fault: result %ld\n", HostFaultName(fault),
                static_cast<long>(faulted));
    std::fflush(stdout);
    // The module must go on answering as if nothing had happened.
    const PF_Err setup = faulted == PF_Err_NONE ? PF_Err_NONE : host.GlobalSetup();
    Report("global setup", setup);
    const PF_Err params = host.ParamsSetup();
    Report("params setup", params);
    const PF_Err setdown = host.GlobalSetdown();
    Report("global setdown", setdown);
    return setup == PF_Err_NONE && params == PF_Err_NONE && setdown == PF_Err_NONE ? 0 : 1;
}

// out.####.png with frame 7 -> out.0007.png (the last run of '#').
std::string FrameFileName(const std::string& pattern, long long frame) {
    const auto last = pattern.find_last_of('#');
    if (last == std::string::npos) return pattern;
    // Walks back from the last '#' to the start of its run; e.g. "a#b###.png" uses only the three
    // at the end.
    auto first = last;
    while (first > 0 && pattern[first - 1] == '#') --first;
    std::string number = std::to_string(frame < 0 ? -frame : frame);
    const std::size_t width = last - first + 1;
    if (number.size() < width) number.insert(0, width - number.size(), '0');
    // A negative frame keeps its sign ahead of the zero padding: -3 with four '#' gives -0003.
    if (frame < 0) number.insert(0, "-");
    return pattern.substr(0, first) + number + pattern.substr(last + 1);
}

// The progress bar redraws with carriage returns, so it is shown only on a terminal.
bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

void ShowProgress(int done, int total, double seconds) {
    constexpr int kWidth = 30;
    // Cells fill in proportion, rounding down: 5 of 12 frames fill 12 of 30.
    const int filled = total > 0 ? done * kWidth / total : kWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    const double fps = seconds > 0 ? done / seconds : 0;
    std::fprintf(stderr, "\r[%s] %d/%d frames  %.1f fps", bar.c_str(), done, total, fps);
    std::fflush(stderr);
}

// The frames' times on the host's clock, whose fields are 32 bits wide: the time of
// frame k is (first + k * step) / scale. Computed in 64 bits, in hundredths of a frame so
// that any frame rate lands on whole ticks, and reduced by the greatest common divisor
// when a long or late sequence would not fit otherwise (the times stay exactly the same).
struct Timeline {
    A_long first = 0;
    A_long step = 100;
    A_u_long scale = 2400;
};

bool MakeTimeline(const Options& o, Timeline& t, std::string& error) {
    // At 24 fps, scale is 2400 and step 100, so with a start of 1.5 s frame k sits at (3600 +
    // 100k) / 2400 s. At 29.97 fps, scale is 2997.
    std::int64_t scale = std::llround(o.fps * 100);
    std::int64_t step = 100;
    std::int64_t first = std::llround(o.start * static_cast<double>(scale));
    // std::gcd works on absolute values and gcd(x, 0) is x, so a start of 0 still yields the scale
    // and step divisor. For 24 fps and 1.5 s it is 100, giving 24, 1 and 36 with the same times.
    const std::int64_t divisor = std::gcd(std::gcd(scale, step), first);
    auto fits = [&] {
        constexpr std::int64_t kMax = std::numeric_limits<A_long>::max();
        // The last frame's tick must fit as well as the first, since every frame time is later
        // cast to A_long.
        const std::int64_t last = first + (o.frames - 1) * step;
        return scale <= kMax && first >= -kMax && first <= kMax && last >= -kMax && last <= kMax;
    };
    if (!fits() && divisor > 1) {
        scale /= divisor;
        step /= divisor;
        first /= divisor;
    }
    if (!fits()) {
        error = "frame times of --start " + FormatFloat(static_cast<float>(o.start)) +
                " at --fps " + FormatFloat(static_cast<float>(o.fps)) +
                " do not fit the host's 32-bit clock";
        return false;
    }
    t = Timeline{static_cast<A_long>(first), static_cast<A_long>(step),
                 static_cast<A_u_long>(scale)};
    return true;
}

int Render(Host& host, const Options& o) {
    std::string error;
    Timeline timeline;
    if (!MakeTimeline(o, timeline, error)) return Fail(2, error);
    if (!CanWrite(o.output, error)) return Fail(4, error);

    // Every picture and pixel world of the run counts against --max-memory.
    std::uint64_t used = 0;
    // Charges bytes against the limit. Testing against the remaining room rather than used + bytes
    // keeps the sum from overflowing, since used never exceeds maxMemory.
    auto take = [&](std::uint64_t bytes, const std::string& what) {
        if (bytes <= o.maxMemory - used) {
            used += bytes;
            return true;
        }
        error = OverLimitText(what, used + bytes, o.maxMemory);
        return false;
    };
    auto worldBytes = [](const Image& picture, int bytesPerChannel) {
        // Starts at the largest value, so if Bytes leaves it unset the charge cannot be met and
        // take refuses it.
        std::uint64_t bytes = ~std::uint64_t{0};
        HostWorld::Bytes(picture.width, picture.height, bytesPerChannel, 0, bytes);
        return bytes;
    };
    auto pictureBytes = [](const Image& picture) {
        // Holds four floats per pixel: a 1920×1080 picture has 8,294,400 floats, or 33,177,600
        // bytes.
        return std::uint64_t{picture.rgba.size()} * sizeof(float);
    };

    Image picture;
    {
        Doing reading(4, "reading " + o.input);
        // The limit is passed to the reader so a header claiming too much is refused before
        // decoding.
        if (!ReadImage(o.input, picture, error, o.maxMemory)) return Fail(4, error);
    }
    // Without --depth, the picture's own depth is used; 32 means 4 bytes per channel.
    const int bits = o.depth ? o.depth : picture.bits;
    const int bytesPerChannel = bits / 8;
    std::unique_ptr<HostWorld> input;
    {
        Doing preparing(4, "preparing " + o.input);
        // The full-size world and its downsampled copy exist side by side for a moment.
        if (!take(pictureBytes(picture), "holding the picture") ||
            !take(2 * worldBytes(picture, bytesPerChannel), "making its pixel worlds"))
            return Fail(4, o.input + ": " + error);
        input = Downsample(*WorldFromImage(picture, bytesPerChannel), o.downsampleX, o.downsampleY);
    }
    std::unique_ptr<HostWorld> mask;
    if (!o.mask.empty()) {
        Image maskPicture;
        {
            Doing reading(4, "reading " + o.mask);
            // The mask reader may use only the memory still unclaimed.
            if (!ReadImage(o.mask, maskPicture, error, o.maxMemory - used)) return Fail(4, error);
        }
        Doing preparing(4, "preparing " + o.mask);
        if (!take(pictureBytes(maskPicture), "holding the picture") ||
            !take(2 * worldBytes(maskPicture, bytesPerChannel), "making its pixel worlds"))
            return Fail(4, o.mask + ": " + error);
        mask =
            Downsample(*WorldFromImage(maskPicture, bytesPerChannel), o.downsampleX, o.downsampleY);
    }
    host.SetMaskParamIndex(host.Params().Find("Layer Mask"));
    // Test refusals and omissions are registered before the first frame, so every frame sees them.
    for (HostCheckout c : o.refused) host.RefuseCheckout(c);
    for (HostCheckout c : o.omitted) host.OmitPixels(c);

    // File and message frame numbers count from the start time in frames: --start 2 at 24 fps
    // names the first file 48.
    const long long firstFrame = std::llround(o.start * o.fps);
    const bool progress = o.frames > 1 && !o.quiet && StderrIsTerminal();
    const auto began = std::chrono::steady_clock::now();
    for (int k = 0; k < o.frames; ++k) {
        const std::string file = FrameFileName(o.output, firstFrame + k);
        FrameRequest request;
        request.input = input.get();
        request.mask = mask.get();
        request.bitDepth = bits;
        // Each frame's tick is first + k * step, computed in 64 bits; MakeTimeline checked that
        // the last one fits.
        request.time = static_cast<A_long>(timeline.first + std::int64_t{k} * timeline.step);
        request.timeStep = timeline.step;
        request.timeScale = timeline.scale;
        request.downsampleX = o.downsampleX;
        request.downsampleY = o.downsampleY;
        request.pixelAspect = o.pixelAspect;
        request.outputRowPadding = o.rowPadding;
        // The output world may take only what the input and mask left over.
        request.maxOutputBytes = o.maxMemory - used;
        FrameResult result;
        {
            // An exception while this frame renders is reported against it with exit 1.
            Doing rendering(1, "frame " + std::to_string(firstFrame + k));
            result = host.RenderFrame(request);
        }
        if (!result.outputRefused.empty()) {
            // Ends the progress line so the message starts on its own line.
            if (progress) std::fputc('\n', stderr);
            return Fail(4, "frame " + std::to_string(firstFrame + k) + ": " + result.outputRefused +
                               " (see --max-memory); " + file + " not written");
        }
        // A refused output was handled above with exit 4. An effect error gives exit 1 and names
        // the pre-render error when there is one, else the render error. In both cases no file is
        // written.
        if (result.preRender != PF_Err_NONE || result.render != PF_Err_NONE) {
            if (progress) std::fputc('\n', stderr);
            return Fail(1, "frame " + std::to_string(firstFrame + k) +
                               ": the effect returned error " +
                               std::to_string(result.preRender ? result.preRender : result.render) +
                               "; " + file + " not written");
        }
        {
            Doing writing(4, "writing " + file);
            if (!WriteWorld(file, *result.output, error)) {
                if (progress) std::fputc('\n', stderr);
                return Fail(4, error);
            }
        }
        if (progress) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
            ShowProgress(k + 1, o.frames, elapsed.count());
        }
    }
    if (progress) std::fputc('\n', stderr);
    return 0;
}

// What an escaping exception says to the user.
std::string Reason(const std::exception& e) {
    // bad_alloc carries implementation-defined text, so it gets a plain message.
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
    return e.what();
}

int Run(const std::vector<std::string>& args) {
    Options options;
    std::string error;
    if (!Parse(args, options, error)) return Fail(2, error);
    // No arguments at all print the usage too, but exit 2 as a command-line error; --help exits 0.
    if (options.help || args.empty()) {
        std::fputs(kUsageHead, stdout);
        std::printf("Image formats of this build: %s.\n", ImageFormatsHelp());
        std::fputs(kUsageTail, stdout);
        return options.help ? 0 : 2;
    }

    PluginModule module;
    // Without --plugin, the module beside the executable is loaded; any load failure gives exit 3.
    const std::string path = options.plugin.empty() ? PluginModule::DefaultPath() : options.plugin;
    if (!module.Load(path, error)) return Fail(3, error);
    Host host(module);

    // Fault injection replaces the whole normal run, including parameters and rendering.
    if (options.fault != HostFault::None) return InjectFault(host, options.fault);
    // From here on, an escaping exception is reported with exit 1 unless an inner step is active.
    Doing driving(1, "the effect");

    // A failed global setup returns without setdown.
    if (host.GlobalSetup() != PF_Err_NONE) return Fail(1, "global setup failed");
    // A module whose global setup answers fail the host's checks is set down and refused with exit
    // 3.
    if (!host.VerifyGlobalSetup(error)) {
        host.GlobalSetdown();
        return Fail(3, "refused " + path + ": " + error);
    }
    int exitCode = 0;
    if (host.ParamsSetup() != PF_Err_NONE)
        exitCode = Fail(1, "parameter setup failed");
    else if (!host.VerifyParamsSetup(error))
        exitCode = Fail(3, "refused " + path + ": " + error);
    // --param values are applied after parameter setup and before the listing, so --list-params
    // shows them; the first bad one stops the run with exit 2.
    for (std::size_t i = 0; exitCode == 0 && i < options.params.size(); ++i) {
        const std::string& assignment = options.params[i];
        const auto equals = assignment.find('=');
        // The '=' is always found because Parse refused assignments without one.
        if (!host.Params().SetFromText(assignment.substr(0, equals), assignment.substr(equals + 1),
                                       error))
            exitCode = Fail(2, error);
    }
    if (exitCode == 0 && options.listParams)
        std::fputs(host.Params().Listing(host.OutData().num_params).c_str(), stdout);
    if (exitCode == 0 && options.about) {
        std::string text;
        if (host.About(text) != PF_Err_NONE) exitCode = Fail(1, "about failed");
        std::printf("%s\n", text.c_str());
    }
    if (exitCode == 0 && !options.input.empty()) exitCode = Render(host, options);
    // Setdown runs whatever happened since setup, but its failure becomes the exit code only when
    // nothing failed earlier.
    if (host.GlobalSetdown() != PF_Err_NONE && exitCode == 0)
        exitCode = Fail(1, "global setdown failed");
    return exitCode;
}

}  // namespace

// Runs the same validation as a real run without loading anything, so arguments can be checked on
// their own.
bool CheckCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    return Parse(args, options, error);
}

int RunQuiveraRender(const std::vector<std::string>& args) {
    // Exceptions escaping Run become a message and the exit code of the innermost active Doing
    // step.
    try {
        return Run(args);
    } catch (const std::exception& e) {
        return Fail(gActivity.exitCode, gActivity.what + ": " + Reason(e));
    } catch (...) {
        return Fail(gActivity.exitCode, gActivity.what + ": unknown exception");
    }
}
