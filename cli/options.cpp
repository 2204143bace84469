/*
 * Turns the command-line arguments into Options and refuses anything out of range before any work
 * starts. ParseOptions reads each argument once, takes an option's value from the argument after
 * it, and hands numbers, ratios, sizes and frame rates to small parsers that all demand the whole
 * text be consumed and the value lie within fixed bounds. A repeated option overwrites the earlier
 * one, except --param, --refuse-checkout and --omit-layer, which accumulate.
 */
#include "cli/options.h"

#include <cmath>
#include <cstdlib>

#include "cli/frame_pattern.h"

namespace quivera {

namespace {

// strtoll also takes leading spaces and a sign; the test on `end` refuses trailing text such as
// "12x", and an overflow, clamped by strtoll to the limit of long long, falls outside every range
// used here. `value` is written even when the answer is false.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// strtod accepts "inf", "nan" and overflows that become infinite; isfinite refuses all three, so
// callers only ever get a finite value.
bool ParseDouble(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && std::isfinite(value);
}

// "N/D" with 0 < N <= D when `atMostOne`, any positive N/D otherwise.
bool ParseRatio(const std::string& text, bool atMostOne, PF_RationalScale& ratio) {
    // Only the first slash splits, so "1/2/3" leaves "2/3" for the denominator, which ParseInt
    // refuses. Both sides lie in 1..2^20, so the casts below keep them whole; "3/2" fails when
    // `atMostOne`.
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
    // The suffix shifts by a power of two: "512M" is 512 << 20. Capping the digits at 2^(50 -
    // shift) keeps the result at most 2^50. A bare count is bytes, so the smallest one accepted is
    // 1048576, and "512K" (524288 bytes) fails the last test.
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
    // A ratio stays exact, "24000/1001" as 24000/1001, and is held to at most 1000 frames a
    // second, compared in long long.
    if (text.find('/') != std::string::npos) {
        if (!ParseRatio(text, false, ratio) || ratio.num > 1000 * static_cast<long long>(ratio.den))
            return false;
        rate = FrameRate{ratio.num, ratio.den};
        return true;
    }
    // A decimal becomes hundredths: "29.97" is 2997/100, and "23.976" rounds to 2398/100.
    double fps = 0;
    if (!ParseDouble(text, fps) || fps < 0.01 || fps > 1000) return false;
    rate = FrameRate{std::llround(fps * 100), 100};
    return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Moves `i` past the value it takes, so a value is never read as an option; a last
        // argument with nothing after it is refused.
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
            // 0 to 63 is the widest of the codec ranges in MovieWriter::CheckSettings (x264 and
            // x265 stop at 51), where each codec's own range is checked.
            if (!ParseInt(v, 0, 63, n)) return bad("a number from 0 to 63");
            o.movie.crf = static_cast<int>(n);
        } else if (a == "--downsample") {
            if (!value()) return false;
            const auto comma = v.find(',');
            // Without a comma one factor serves both axes: "1/2" sets X and Y to 1/2, while
            // "1/2,1/4" gives X 1/2 and Y 1/4; substr(0, npos) is the whole text.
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
            // input-layer and output can only be refused; input and mask can be refused or
            // omitted.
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
        } else if (a == "--jobs") {
            if (!value()) return false;
            if (!ParseInt(v, 1, kMaxJobs, n)) return bad("a number of frames from 1 to 64");
            o.jobs = static_cast<int>(n);
        } else if (a == "--inject-host-fault") {
            if (!value()) return false;
            if (!ParseHostFault(v, o.fault)) return bad("access-violation, exception or handled");
        } else {
            error = "unknown option '" + a + "' (see --help)";
            return false;
        }
    }
    // Checks that join options run once all are read, so the order the options come in does not
    // matter to them. Input and output come together or not at all.
    if (o.input.empty() != o.output.empty()) {
        error = o.input.empty() ? "--output needs --input" : "--input needs --output";
        return false;
    }
    // Several frames need a name each: a pattern such as out.####.png, or one movie holding them
    // all.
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

}  // namespace quivera
