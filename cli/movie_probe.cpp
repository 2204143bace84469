/*
 * Learns a movie's picture size, pixel format, frame count and frame rate by running ffprobe and
 * parsing its key=value lines. ParseMovieProbe does the parsing with Field, PositiveNumber and
 * ParseRate. ProbeMovie, built only outside Windows, runs ffprobe through Capture and then tidies
 * the damage messages.
 */
#include "cli/movie_probe.h"

#include <charconv>

#ifndef _WIN32
#include "cli/subprocess.h"
#endif

namespace quivera {

namespace {

// The value of "key=" at the start of a line; empty when there is none.
std::string Field(const std::string& text, const std::string& key) {
    // The tag includes "=", so "width" does not match "width_x=1". The first matching line wins,
    // and a CRLF ending is dropped, so "width=1920\r\n" gives "1920".
    const std::string tag = key + "=";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, tag.size(), tag) == 0) {
            std::string value = text.substr(at + tag.size(), end - at - tag.size());
            if (!value.empty() && value.back() == '\r') value.pop_back();
            return value;
        }
        at = end + 1;
    }
    return "";
}

// A whole positive decimal number, nothing around it.
bool PositiveNumber(const std::string& text, long long& value) {
    const char* end = text.data() + text.size();
    // from_chars takes no leading spaces or "+", and fails on empty text or overflow. With the end
    // check, "25 " and "+25" are refused, and so are 0 and negatives.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

bool ParseRate(const std::string& text, FrameRate& rate) {
    // Both sides of the slash must be positive: "30000/1001" gives 30000 over 1001, while "0/0" or
    // a missing slash is refused.
    const auto slash = text.find('/');
    long long num = 0, den = 0;
    if (slash == std::string::npos || !PositiveNumber(text.substr(0, slash), num) ||
        !PositiveNumber(text.substr(slash + 1), den))
        return false;
    rate = FrameRate{num, den};
    return true;
}

}  // namespace

bool ParseMovieProbe(const std::string& text, MovieProbe& probe) {
    MovieProbe read;
    if (!PositiveNumber(Field(text, "width"), read.width) ||
        !PositiveNumber(Field(text, "height"), read.height) ||
        !PositiveNumber(Field(text, "nb_read_packets"), read.frames))
        return false;
    read.pixelFormat = Field(text, "pix_fmt");
    // A missing rate is not a failure; it falls back to FrameRate{}. `probe` changes only on
    // success.
    if (!ParseRate(Field(text, "r_frame_rate"), read.rate)) read.rate = FrameRate{};
    probe = read;
    return true;
}

std::string FileUrl(const std::string& path) {
    // With the file: prefix, ffprobe takes the path as a local file, even one that starts with '-'
    // or contains a colon.
    return "file:" + path;
}

#ifndef _WIN32

bool ProbeMovie(const std::string& path, MovieProbe& probe, std::string& damage,
                std::string& error) {
    std::string info;
    damage.clear();
    if (!Capture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                  "-show_entries", "stream=width,height,pix_fmt,r_frame_rate,nb_read_packets",
                  "-of", "default=noprint_wrappers=1", FileUrl(path)},
                 info, error, &damage)) {
        error = "cannot read " + path + (error.empty() ? "" : ": " + error);
        return false;
    }
    if (!ParseMovieProbe(info, probe)) {
        error = path + ": no video frames that this tool can read";
        return false;
    }
    // ffprobe names its parts ("[matroska,webm @ 0x55...] ") and the file by the URL we
    // gave it; the user knows the file by its name.
    for (std::size_t line = 0; line < damage.size();) {
        const auto close = damage.find("] ", line);
        const auto end = damage.find('\n', line);
        // A bracket prefix is removed only when its "] " comes before the line's end. On the last
        // line, which has no newline, end is npos, so the test still holds.
        if (damage[line] == '[' && close != std::string::npos && close < end)
            damage.erase(line, close + 2 - line);
        line = damage.find('\n', line);
        if (line != std::string::npos) ++line;
    }
    const std::string url = FileUrl(path);
    for (auto at = damage.find(url); at != std::string::npos; at = damage.find(url, at))
        damage.replace(at, url.size(), path);
    return true;
}

#endif

}  // namespace quivera
