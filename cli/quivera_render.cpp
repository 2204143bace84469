#include "cli/quivera_render.h"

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

#include "cli/footage_source.h"
#include "cli/frame_pattern.h"
#include "cli/host.h"
#include "cli/image.h"
#include "cli/image_io.h"
#include "cli/memory_limit.h"
#include "cli/movie_writer.h"
#include "cli/plugin_module.h"
#include "effect/render/simd/simd_level.h"

namespace quivera {

namespace {

constexpr char kUsageHead[] =
    "quivera-render: renders the Quivera heat-haze effect through the real plug-in module,\n"
    "exactly as the compositing host drives it.\n"
    "\n"
    "Usage:\n"
    "  quivera-render --input IMAGE --output FILE [options]\n"
    "  quivera-render --about | --list-params\n"
    "\n"
    "Rendering:\n"
    "  --input FOOTAGE          the layer to render: a picture (the same for every frame), a\n"
    "                           numbered sequence (shot.####.exr or shot.%04d.exr: frame N of\n"
    "                           the output is file N) or a movie (.mp4, .mov, .mkv, ...: frame N\n"
    "                           is the movie's frame N, counted from 0)\n"
    "  --output FILE            where to write: a picture, a numbered sequence (a run of '#' or\n"
    "                           %04d becomes the frame number: out.####.png -> out.0000.png ...)\n"
    "                           or a movie. Every file appears complete or not at all; a failure\n"
    "                           part way leaves the frames before it complete.\n"
    "  --codec NAME             movies: the ffmpeg encoder (default: libx264 in yuv420p for\n"
    "                           .mp4/.m4v/.mkv/.avi, prores_ks 4444 with alpha for .mov,\n"
    "                           libvpx-vp9 with alpha for .webm)\n"
    "  --crf N                  movies: the quality of libx264, libx265, libvpx-vp9, libaom-av1\n"
    "                           or libsvtav1 (lower is better; default 18 for H.264)\n"
    "  --depth 8|16|32          bits per channel of the host's pixel worlds (32: float);\n"
    "                           default: the input's (8, 16, or 32 for float pictures)\n"
    "  --param \"NAME=VALUE\"     set a parameter by its display name (repeatable), e.g.\n"
    "                           --param \"Distortion Amount=20\" --param \"Noise Pattern=Smoke\".\n"
    "                           VALUE: a number for sliders and angles (degrees), x,y for\n"
    "                           \"Noise Offset\", on or off for check boxes, a choice name or its\n"
    "                           number (from 1) for popups. Unknown names, values of the wrong\n"
    "                           kind and values outside the valid range are refused.\n"
    "                           Keyframes animate a value: VALUE@SECONDS,... with increasing\n"
    "                           times, e.g. \"Distortion Amount=0@0,20@1.5,5@3\" or \"Noise\n"
    "                           Offset=0,0@0,100,50@2\". Values change linearly between\n"
    "                           keyframes (angles and points per component) and hold before\n"
    "                           the first and after the last; popups and check boxes step.\n"
    "  --mask FOOTAGE           the \"Layer Mask\" layer (see \"Mask Mode\"), like --input\n"
    "  --first-frame N          the first frame to render (default: the lowest number present\n"
    "                           of a sequence, else 0). Frame N is rendered at N / fps seconds,\n"
    "                           so ranges rendered apart (a render farm's) give exactly the\n"
    "                           frames of one run.\n"
    "  --frames N               render N frames (default: to the last frame of a sequence or\n"
    "                           movie, else 1)\n"
    "  --fps F                  frames per second, a number or a ratio such as 24000/1001\n"
    "                           (default: the movie's, else 24)\n"
    "  --start SECONDS          time of the first frame instead of --first-frame (default 0)\n"
    "  --downsample X[,Y]       the host's downsample factors, e.g. 1/2 or 1/2,1/4 (default\n"
    "                           1/1): input and mask are reduced and the output is that small\n"
    "  --pixel-aspect N/D       pixel aspect ratio of the layer (default 1/1)\n"
    "  --max-memory BYTES       memory the pictures and pixel worlds may take, e.g. 512M or\n"
    "                           8G (default 4G; 1G in 32-bit builds). A picture whose header\n"
    "                           claims more is refused before it is decoded.\n"
    "  --quiet                  no progress bar (frames done, fps and time left)\n"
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
    "agree with it); 4 an image or movie cannot be read or written (a missing frame of a\n"
    "sequence included: the message names the file), or needs more memory than\n"
    "--max-memory allows.\n";

struct Options {
    std::string plugin, input, output, mask;
    int depth = 0;
    int frames = 0;  // 0: as the footage says
    FrameRate fps;   // none given: the movie's, else 24
    double start = 0;
    bool startGiven = false;
    long long firstFrame = 0;
    bool firstFrameGiven = false;
    MovieSettings movie;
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
Activity gActivity;

class Doing {
public:
    Doing(int exitCode, std::string what) : saved_(gActivity) {
        gActivity = Activity{exitCode, std::move(what)};
    }
    ~Doing() {
        if (std::uncaught_exceptions() == 0) gActivity = saved_;
    }
    Doing(const Doing&) = delete;
    Doing& operator=(const Doing&) = delete;

private:
    Activity saved_;
};

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "quivera-render: %s\n", message.c_str());
    return code;
}

bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

bool ParseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// "N/D" with 0 < N <= D when `atMostOne`, any positive N/D otherwise.
bool ParseRatio(const std::string& text, bool atMostOne, PF_RationalScale& ratio) {
    const auto slash = text.find('/');
    long long n = 0, d = 0;
    if (slash == std::string::npos || !ParseInt(text.substr(0, slash), 1, 1 << 20, n) ||
        !ParseInt(text.substr(slash + 1), 1, 1 << 20, d) || (atMostOne && n > d))
        return false;
    ratio = PF_RationalScale{static_cast<A_long>(n), static_cast<A_u_long>(d)};
    return true;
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
    if (!ParseInt(digits, 1, 1ll << (50 - shift), n)) return false;
    bytes = static_cast<std::uint64_t>(n) << shift;
    return bytes >= (1u << 20);
}

// "25", "29.97" (to a hundredth of a frame) or "24000/1001".
bool ParseFrameRate(const std::string& text, FrameRate& rate) {
    PF_RationalScale ratio{};
    if (text.find('/') != std::string::npos) {
        if (!ParseRatio(text, false, ratio) || ratio.num > 1000 * static_cast<long long>(ratio.den))
            return false;
        rate = FrameRate{ratio.num, ratio.den};
        return true;
    }
    double fps = 0;
    if (!ParseDouble(text, fps) || fps < 0.01 || fps > 1000) return false;
    rate = FrameRate{std::llround(fps * 100), 100};
    return true;
}

bool Parse(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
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
            o.depth = std::stoi(v);
        } else if (a == "--frames") {
            if (!value()) return false;
            if (!ParseInt(v, 1, 1000000, n)) return bad("a number of frames from 1");
            o.frames = static_cast<int>(n);
        } else if (a == "--fps") {
            if (!value()) return false;
            if (!ParseFrameRate(v, o.fps))
                return bad("frames per second above 0, e.g. 25 or 24000/1001");
        } else if (a == "--start") {
            if (!value()) return false;
            if (!ParseDouble(v, o.start) || std::fabs(o.start) > 86400)
                return bad("a time in seconds");
            o.startGiven = true;
        } else if (a == "--first-frame") {
            if (!value()) return false;
            if (!ParseInt(v, -10000000, 10000000, n)) return bad("a frame number");
            o.firstFrame = n;
            o.firstFrameGiven = true;
        } else if (a == "--codec") {
            if (!value()) return false;
            if (v.empty() ||
                v.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
                return bad("the name of an ffmpeg encoder, e.g. libx264");
            o.movie.codec = v;
        } else if (a == "--crf") {
            if (!value()) return false;
            if (!ParseInt(v, 0, 63, n)) return bad("a number from 0 to 63");
            o.movie.crf = static_cast<int>(n);
        } else if (a == "--downsample") {
            if (!value()) return false;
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
    if (o.input.empty() != o.output.empty()) {
        error = o.input.empty() ? "--output needs --input" : "--input needs --output";
        return false;
    }
    if (o.frames > 1 && !HasFramePattern(o.output) && !IsMovie(o.output)) {
        error = "a sequence needs a frame-number pattern in --output, e.g. out.####.png";
        return false;
    }
    if ((!o.movie.codec.empty() || o.movie.crf >= 0) && !IsMovie(o.output)) {
        error = "--codec and --crf are for movies (--output out.mp4)";
        return false;
    }
    if (o.startGiven && o.firstFrameGiven) {
        error = "--start and --first-frame both choose the first frame: give one";
        return false;
    }
    return true;
}

void Report(const char* command, PF_Err result) {
    std::printf("%s: result %ld\n", command, static_cast<long>(result));
    std::fflush(stdout);
}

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

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

void ShowProgress(long long done, long long total, double seconds) {
    constexpr int kWidth = 30;
    const int filled = total > 0 ? static_cast<int>(done * kWidth / total) : kWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const long long left = fps > 0 ? std::llround(static_cast<double>(total - done) / fps) : 0;
    std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps  %lld:%02lld left ", bar.c_str(), done,
                 total, fps, left / 60, left % 60);
    std::fflush(stderr);
}

// The host's clock for a frame rate: frame N starts at N * step ticks of `scale` per
// second, in hundredths of a frame for whole rates and in the ratio's own units otherwise.
struct TimeBase {
    A_u_long scale;
    A_long step;
};

TimeBase TimeBaseOf(FrameRate rate) {
    if (rate.den == 1) return TimeBase{static_cast<A_u_long>(rate.num * 100), 100};
    return TimeBase{static_cast<A_u_long>(rate.num), static_cast<A_long>(rate.den)};
}

bool IsUsable(FrameRate rate) {
    return rate.num > 0 && rate.den > 0 && rate.den <= (1 << 20) && rate.num <= 1000 * rate.den;
}

int Render(Host& host, const Options& o) {
    std::string error;
    const bool movie = IsMovie(o.output);
    if (movie ? !MovieWriter::CanWrite(o.output, error) : !CanWrite(o.output, error))
        return Fail(4, error);
    if (movie && !MovieWriter::CheckSettings(o.output, o.movie, error)) return Fail(2, error);
    std::unique_ptr<FrameSource> input, mask;
    {
        Doing reading(4, "reading " + o.input);
        if (!(input = FrameSource::Open(o.input, error, o.maxMemory))) return Fail(4, error);
    }
    if (!o.mask.empty()) {
        Doing reading(4, "reading " + o.mask);
        if (!(mask = FrameSource::Open(o.mask, error, o.maxMemory))) return Fail(4, error);
    }

    FrameRate rate = o.fps.num ? o.fps : input->Rate();
    if (!IsUsable(rate)) rate = FrameRate{24, 1};
    TimeBase clock = TimeBaseOf(rate);
    const double fps = static_cast<double>(rate.num) / static_cast<double>(rate.den);

    // The range: frame numbers, and the time of the first frame.
    long long present = 0, last = 0;
    const bool ranged = input->Range(present, last);
    const long long first = o.firstFrameGiven ? o.firstFrame
                            : o.startGiven    ? std::llround(o.start * fps)
                            : ranged          ? present
                                              : 0;
    const long long frames = o.frames ? o.frames : ranged ? last - first + 1 : 1;
    if (frames < 1)
        return Fail(2, o.input + " ends at frame " + std::to_string(last) + ", before frame " +
                           std::to_string(first));
    if (frames > 1 && !movie && !HasFramePattern(o.output))
        return Fail(2, "a sequence needs a frame-number pattern in --output, e.g. out.####.png");
    long long firstTime = o.startGiven && !o.firstFrameGiven
                              ? std::llround(o.start * static_cast<double>(clock.scale))
                              : first * clock.step;
    // Times are computed in 64 bits. Where a long or late sequence would not fit the host's
    // 32-bit clock, the clock is reduced by the greatest common divisor of its scale, step
    // and first time: the times stay exactly the same (frame 2 of --start 21474.836 at 1000
    // fps landed at -21474.8 s before).
    auto fits = [&] { return std::llabs(firstTime) + frames * clock.step <= 2147483647; };
    if (!fits()) {
        const long long divisor = std::gcd(
            std::gcd(static_cast<long long>(clock.scale), static_cast<long long>(clock.step)),
            firstTime);
        if (divisor > 1) {
            clock.scale /= static_cast<A_u_long>(divisor);
            clock.step /= static_cast<A_long>(divisor);
            firstTime /= divisor;
        }
    }
    if (!fits())
        return Fail(2, "frames " + std::to_string(first) + " to " +
                           std::to_string(first + frames - 1) +
                           " lie beyond the host's clock at this frame rate");

    host.SetMaskParamIndex(host.Params().Find("Layer Mask"));
    for (HostCheckout c : o.refused) host.RefuseCheckout(c);
    for (HostCheckout c : o.omitted) host.OmitPixels(c);

    const bool progress = frames > 1 && !o.quiet && StderrIsTerminal();
    auto stop = [&](int code, const std::string& message) {
        if (progress) std::fputc('\n', stderr);
        return Fail(code, message);
    };
    Image picture;
    {
        Doing reading(4, "reading " + o.input);
        if (!input->Read(first, picture, error)) return Fail(4, error);
    }
    const int bits = o.depth ? o.depth : picture.bits;
    const int bytesPerChannel = bits / 8;
    // The pictures and pixel worlds held for a frame count against --max-memory; what is
    // left bounds the output world the effect may ask for.
    std::uint64_t heldInput = 0, heldMask = 0;
    auto worldOf = [&](const Image& image, const std::string& path,
                       std::unique_ptr<HostWorld>& made, std::uint64_t& held) {
        Doing preparing(4, "preparing " + path);
        // A still's source keeps its picture beside the copy read for the frame, and the
        // full-size world and its downsampled copy exist side by side for a moment.
        std::uint64_t bytes = ~std::uint64_t{0};
        HostWorld::Bytes(image.width, image.height, bytesPerChannel, 0, bytes);
        const std::uint64_t pictureBytes = std::uint64_t{image.rgba.size()} * sizeof(float);
        const std::uint64_t others = heldInput + heldMask - held;
        if (bytes > o.maxMemory || pictureBytes > o.maxMemory ||
            2 * pictureBytes + 2 * bytes > o.maxMemory - std::min(others, o.maxMemory)) {
            error = path + ": " +
                    OverLimitText("making its pixel worlds",
                                  bytes > o.maxMemory || pictureBytes > o.maxMemory
                                      ? ~std::uint64_t{0}
                                      : others + 2 * pictureBytes + 2 * bytes,
                                  o.maxMemory);
            return false;
        }
        made = Downsample(*WorldFromImage(image, bytesPerChannel), o.downsampleX, o.downsampleY);
        HostWorld::Bytes(made->Width(), made->Height(), bytesPerChannel, 0, bytes);
        held = 2 * pictureBytes + bytes;
        return true;
    };
    std::unique_ptr<MovieWriter> writer;
    if (movie)
        writer = std::make_unique<MovieWriter>(o.output,
                                               MovieSettings{o.movie.codec, o.movie.crf, rate});
    std::unique_ptr<HostWorld> inputWorld, maskWorld;
    const auto began = std::chrono::steady_clock::now();
    for (long long k = 0; k < frames; ++k) {
        const long long frame = first + k;
        // Stills are made into worlds once; footage frame by frame, a missing frame ending
        // the run with the frames before it written.
        if (k > 0 && !input->IsStill()) {
            Doing reading(4, "reading frame " + std::to_string(frame) + " of " + o.input);
            if (!input->Read(frame, picture, error)) return stop(4, error);
        }
        if ((k == 0 || !input->IsStill()) && !worldOf(picture, o.input, inputWorld, heldInput))
            return stop(4, error);
        if (mask && (k == 0 || !mask->IsStill())) {
            Image maskPicture;
            {
                Doing reading(4, "reading frame " + std::to_string(frame) + " of " + o.mask);
                if (!mask->Read(frame, maskPicture, error)) return stop(4, error);
            }
            if (!worldOf(maskPicture, o.mask, maskWorld, heldMask)) return stop(4, error);
        }
        FrameRequest request;
        request.input = inputWorld.get();
        request.mask = maskWorld.get();
        request.bitDepth = bits;
        request.time = static_cast<A_long>(firstTime + k * clock.step);
        request.timeStep = clock.step;
        request.timeScale = clock.scale;
        request.downsampleX = o.downsampleX;
        request.downsampleY = o.downsampleY;
        request.pixelAspect = o.pixelAspect;
        request.outputRowPadding = o.rowPadding;
        request.maxOutputBytes = o.maxMemory - std::min(heldInput + heldMask, o.maxMemory - 1);
        FrameResult result;
        {
            Doing rendering(1, "frame " + std::to_string(frame));
            result = host.RenderFrame(request);
        }
        const std::string file = movie ? o.output : FrameFileName(o.output, frame);
        if (!result.outputRefused.empty())
            return stop(4, "frame " + std::to_string(frame) + ": " + result.outputRefused +
                               " (see --max-memory); " + file + " not written");
        if (result.preRender != PF_Err_NONE || result.render != PF_Err_NONE) {
            return stop(1, "frame " + std::to_string(frame) + ": the effect returned error " +
                               std::to_string(result.preRender ? result.preRender : result.render) +
                               "; " + file + " not written");
        }
        {
            Doing writing(4, "writing " + file);
            if (movie ? !writer->Add(*result.output, error)
                      : !WriteWorld(file, *result.output, error))
                return stop(4, error);
        }
        if (progress) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
            ShowProgress(k + 1, frames, elapsed.count());
        }
    }
    if (writer && !writer->Finish(error)) return stop(4, error);
    if (progress) std::fputc('\n', stderr);
    return 0;
}

// What an escaping exception says to the user.
std::string Reason(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
    return e.what();
}

int Run(const std::vector<std::string>& args) {
    Options options;
    std::string error;
    if (!Parse(args, options, error)) return Fail(2, error);
    if (options.help || args.empty()) {
        std::fputs(kUsageHead, stdout);
        std::printf("Image formats of this build: %s.\n%s\n", ImageFormatsHelp(),
                    MovieSupportHelp());
        // The module chooses its level with the same code, so this is what it renders with.
        std::printf(
            "Vector instructions the effect uses on this machine: %s (the environment\n"
            "variable QUIVERA_SIMD=scalar|sse2|avx2|avx512 caps them; every level\n"
            "renders the same bytes).\n",
            SimdLevelName(ProcessSimdLevel()));
        std::fputs(kUsageTail, stdout);
        return options.help ? 0 : 2;
    }

    PluginModule module;
    const std::string path = options.plugin.empty() ? PluginModule::DefaultPath() : options.plugin;
    if (!module.Load(path, error)) return Fail(3, error);
    Host host(module);

    if (options.fault != HostFault::None) return InjectFault(host, options.fault);
    Doing driving(1, "the effect");

    if (host.GlobalSetup() != PF_Err_NONE) return Fail(1, "global setup failed");
    if (!host.VerifyGlobalSetup(error)) {
        host.GlobalSetdown();
        return Fail(3, "refused " + path + ": " + error);
    }
    int exitCode = 0;
    if (host.ParamsSetup() != PF_Err_NONE)
        exitCode = Fail(1, "parameter setup failed");
    else if (!host.VerifyParamsSetup(error))
        exitCode = Fail(3, "refused " + path + ": " + error);
    for (std::size_t i = 0; exitCode == 0 && i < options.params.size(); ++i) {
        const std::string& assignment = options.params[i];
        const auto equals = assignment.find('=');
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
    if (host.GlobalSetdown() != PF_Err_NONE && exitCode == 0)
        exitCode = Fail(1, "global setdown failed");
    return exitCode;
}

}  // namespace

bool CheckCommandLine(const std::vector<std::string>& args, std::string& error) {
    Options options;
    return Parse(args, options, error);
}

int RunQuiveraRender(const std::vector<std::string>& args) {
    try {
        return Run(args);
    } catch (const std::exception& e) {
        return Fail(gActivity.exitCode, gActivity.what + ": " + Reason(e));
    } catch (...) {
        return Fail(gActivity.exitCode, gActivity.what + ": unknown exception");
    }
}

}  // namespace quivera
