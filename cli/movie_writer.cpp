#include "cli/movie_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/image_io.h"
#include "cli/movie_probe.h"
#include "cli/temporary_file.h"

#ifndef _WIN32
#include <unistd.h>

#include "cli/subprocess.h"
#endif

namespace quivera {

#ifndef _WIN32

namespace {

// Codecs that take a constant-rate-factor quality, and its range for each (ffmpeg's help
// gives the range only for some: x264 and x265 show "-1 to FLT_MAX", and fail on 52 only
// once the first frame arrives).
struct CrfRange {
    const char* codec;
    int low, high;
};
constexpr CrfRange kCrfRanges[] = {
    {"libx264", 0, 51},    {"libx265", 0, 51},   {"libvpx-vp9", 0, 63},
    {"libaom-av1", 0, 63}, {"libsvtav1", 0, 63},
};

const CrfRange* CrfRangeOf(const std::string& codec) {
    for (const CrfRange& r : kCrfRanges)
        if (codec == r.codec) return &r;
    return nullptr;
}

// The kind letter (V video, A audio, S subtitle) of an encoder in ffmpeg's -encoders
// listing (" V....D libx264   description"); 0 when it is not listed.
char EncoderKind(const std::string& listing, const std::string& codec) {
    for (std::size_t at = 0; at < listing.size();) {
        std::size_t end = listing.find('\n', at);
        if (end == std::string::npos) end = listing.size();
        const std::string line = listing.substr(at, end - at);
        at = end + 1;
        const auto flags = line.find_first_not_of(' ');
        if (flags == std::string::npos) continue;
        const auto gap = line.find(' ', flags);
        if (gap == std::string::npos || gap - flags != 6) continue;
        const auto name = line.find_first_not_of(' ', gap);
        if (name == std::string::npos) continue;
        const auto nameEnd = line.find(' ', name);
        if (line.compare(name, nameEnd == std::string::npos ? std::string::npos : nameEnd - name,
                         codec) == 0)
            return line[flags];
    }
    return 0;
}

std::string DefaultCodec(const std::string& ext) {
    if (ext == "mov") return "prores_ks";
    if (ext == "webm") return "libvpx-vp9";
    return "libx264";
}

// The encoder's own arguments: pixel format and quality of the codecs we know.
std::vector<std::string> CodecArguments(const std::string& codec, int crf) {
    std::vector<std::string> args = {"-c:v", codec};
    if (codec == "libx264" || codec == "libx265") {
        args.insert(args.end(),
                    {"-pix_fmt", "yuv420p", "-crf", std::to_string(crf < 0 ? 18 : crf)});
        // x265 logs on its own, whatever ffmpeg's -v says.
        if (codec == "libx265") args.insert(args.end(), {"-x265-params", "log-level=error"});
    } else if (codec == "prores_ks") {
        args.insert(args.end(), {"-profile:v", "4444", "-pix_fmt", "yuva444p10le"});
    } else if (codec == "libvpx-vp9") {
        args.insert(args.end(), {"-pix_fmt", "yuva420p", "-b:v", "0", "-crf",
                                 std::to_string(crf < 0 ? 32 : crf)});
    } else if (crf >= 0) {
        args.insert(args.end(), {"-crf", std::to_string(crf)});
    }
    return args;
}

// yuv420p and yuva420p keep colour at half size: both sides must be even.
bool HalvesColour(const std::string& codec) {
    return codec == "libx264" || codec == "libx265" || codec == "libvpx-vp9";
}

}  // namespace

#endif  // !_WIN32

#ifdef _WIN32

struct MovieWriter::Encoder {};

bool MovieWriter::CanWrite(const std::string& path, std::string& error) {
    error = "this build writes no movies (" + path +
            "): render a numbered sequence of pictures, or use the Linux build";
    return false;
}

bool MovieWriter::CheckSettings(const std::string&, const MovieSettings&, std::string&) {
    return true;
}

MovieWriter::MovieWriter(std::string path, MovieSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}
MovieWriter::~MovieWriter() = default;

bool MovieWriter::Add(const HostWorld&, std::string& error) {
    return CanWrite(path_, error);
}

bool MovieWriter::Finish(std::string& error) {
    return CanWrite(path_, error);
}

#else

struct MovieWriter::Encoder {
    Subprocess ffmpeg;
    std::string codec;
    std::string folder;     // ours alone: ffmpeg writes the movie inside it
    std::string temporary;  // the movie in that folder
    A_long width = 0;
    A_long height = 0;
    int bits = 8;
    std::vector<std::uint8_t> bytes;
    long long frames = 0;  // fed to ffmpeg
};

bool MovieWriter::CanWrite(const std::string& path, std::string& error) {
    if (FindProgram("ffmpeg").empty()) {
        error = "writing the movie " + path + " needs the ffmpeg program, which is not on PATH (" +
                kInstallFfmpeg + ")";
        return false;
    }
    // Fail before rendering anything when the folder does not take files.
    std::string probe;
    if (!CreatePrivateFolder(path, probe, error)) return false;
    RemoveFolder(probe);
    return true;
}

bool MovieWriter::CheckSettings(const std::string& path, const MovieSettings& settings,
                                std::string& error) {
    const std::string codec =
        settings.codec.empty() ? DefaultCodec(Extension(path)) : settings.codec;
    const CrfRange* range = CrfRangeOf(codec);
    if (settings.crf >= 0 && !range) {
        error = "--crf suits libx264, libx265, libvpx-vp9, libaom-av1 and libsvtav1, not " + codec;
        return false;
    }
    if (range && settings.crf >= 0 && (settings.crf < range->low || settings.crf > range->high)) {
        error = "--crf for " + codec + " is from " + std::to_string(range->low) + " to " +
                std::to_string(range->high) + ", not " + std::to_string(settings.crf);
        return false;
    }
    std::string listing;
    if (!Capture({"ffmpeg", "-hide_banner", "-v", "error", "-encoders"}, listing, error)) {
        error = "cannot ask ffmpeg for its encoders: " + error;
        return false;
    }
    const char kind = EncoderKind(listing, codec);
    if (kind != 'V') {
        error = "ffmpeg has no video encoder '" + codec + "'" +
                (kind == 'A'   ? " (it encodes audio)"
                 : kind == 'S' ? " (it encodes subtitles)"
                               : "") +
                " (see ffmpeg -encoders)";
        return false;
    }
    return true;
}

MovieWriter::MovieWriter(std::string path, MovieSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

MovieWriter::~MovieWriter() {
    if (encoder_) {
        // Abandoning the movie: the target was never touched, only our temporary file.
        encoder_->ffmpeg.Kill();
        RemoveFile(encoder_->temporary);
        RemoveFolder(encoder_->folder);
    }
}

bool MovieWriter::Add(const HostWorld& world, std::string& error) {
    if (!encoder_) {
        auto encoder = std::make_unique<Encoder>();
        encoder->codec = settings_.codec.empty() ? DefaultCodec(Extension(path_)) : settings_.codec;
        encoder->width = world.Width();
        encoder->height = world.Height();
        encoder->bits = world.BytesPerChannel() == 1 ? 8 : 16;
        if (HalvesColour(encoder->codec) && (encoder->width % 2 || encoder->height % 2)) {
            error = encoder->codec +
                    " keeps colour at half size and needs an even width and "
                    "height, not " +
                    std::to_string(encoder->width) + "x" + std::to_string(encoder->height) +
                    ": write a .mov (ProRes 4444) or a numbered sequence";
            return false;
        }
        const FrameRate rate = settings_.rate;
        std::vector<std::string> argv = {
            "ffmpeg",
            "-hide_banner",
            "-v",
            "error",
            "-y",
            "-f",
            "rawvideo",
            "-pix_fmt",
            encoder->bits == 8 ? "rgba" : "rgba64le",
            "-s",
            std::to_string(encoder->width) + "x" + std::to_string(encoder->height),
            "-framerate",
            std::to_string(rate.num) + "/" + std::to_string(rate.den),
            "-i",
            "-",
            "-an"};
        for (std::string& a : CodecArguments(encoder->codec, settings_.crf))
            argv.push_back(std::move(a));
        const std::string ext = Extension(path_);
        if (ext == "mp4" || ext == "m4v" || ext == "mov")
            argv.insert(argv.end(), {"-movflags", "+faststart"});
        // ffmpeg opens its output by name and would follow a link planted there: it writes
        // into a folder that is ours alone, created new.
        if (!CreatePrivateFolder(path_, encoder->folder, error)) return false;
        encoder->temporary = encoder->folder + "/movie." + ext;
        argv.push_back(FileUrl(encoder->temporary));
        if (!encoder->ffmpeg.Start(argv, Subprocess::Stream::ItsInput, error)) {
            RemoveFolder(encoder->folder);
            return false;
        }
        encoder_ = std::move(encoder);
    }
    Encoder& e = *encoder_;
    if (world.Width() != e.width || world.Height() != e.height) {
        error = "a frame of " + std::to_string(world.Width()) + "x" +
                std::to_string(world.Height()) + " cannot join the movie " + path_ + " of " +
                std::to_string(e.width) + "x" + std::to_string(e.height) +
                " (\"Clip Bounds\" off with an animated \"Distortion Amount\" changes the size)";
        return false;
    }
    const Image image = ImageFromWorld(world, e.bits);
    e.bytes.resize(image.rgba.size() * (e.bits / 8));
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        const auto v = static_cast<std::uint32_t>(image.rgba[i]);
        if (e.bits == 8) {
            e.bytes[i] = static_cast<std::uint8_t>(v);
        } else {
            e.bytes[2 * i] = static_cast<std::uint8_t>(v);
            e.bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    if (!e.ffmpeg.Write(e.bytes.data(), e.bytes.size())) {
        e.ffmpeg.Finish();  // it has stopped reading: its exit status adds nothing to its words
        error = "ffmpeg stopped writing " + path_ + ": " + Messages();
        return false;
    }
    ++e.frames;
    return true;
}

std::string MovieWriter::Messages() const {
    return Named(encoder_->ffmpeg.Messages());
}

std::string MovieWriter::Named(std::string text) const {
    // ffmpeg's programs name the temporary file; the user knows the movie's name.
    for (const std::string& temporary : {FileUrl(encoder_->temporary), encoder_->temporary})
        for (auto at = text.find(temporary); at != std::string::npos; at = text.find(temporary))
            text.replace(at, temporary.size(), path_);
    return text;
}

bool MovieWriter::Finish(std::string& error) {
    if (!encoder_) {
        error = "no frames for the movie " + path_;
        return false;
    }
    if (encoder_->ffmpeg.Finish() != 0) {
        error = "ffmpeg could not write " + path_ + ": " + Messages();
        return false;  // the destructor removes what ffmpeg left
    }
    // ffmpeg 5.1 exits with 0 when it cannot write the movie's end (a disk full at its
    // index): the movie replaces nothing before its frames are counted back, and ffmpeg
    // reported no error. (Encoders' own logs, which ignore -v, are no error.)
    MovieProbe probe;
    std::string damage, unreadable;
    const std::string said = Messages();
    std::string lower = said;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool complained = lower.find("error") != std::string::npos;
    const bool probed = ProbeMovie(encoder_->temporary, probe, damage, unreadable);
    if (complained || !probed || !damage.empty() || probe.frames != encoder_->frames) {
        const std::string why = !said.empty() ? said
                                : !probed     ? Named(unreadable)
                                : !damage.empty()
                                    ? Named(damage)
                                    : "it holds " + std::to_string(probe.frames) + " of the " +
                                          std::to_string(encoder_->frames) + " frames";
        error = "ffmpeg could not finish " + path_ + ": " + why;
        return false;  // the destructor removes what ffmpeg left
    }
    if (std::rename(encoder_->temporary.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    RemoveFolder(encoder_->folder);
    encoder_.reset();
    return true;
}

#endif

}  // namespace quivera
