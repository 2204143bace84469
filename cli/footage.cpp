/*
 * Supplies a layer's frames from one picture, a numbered sequence or, on Linux, a movie decoded by
 * the ffmpeg program, and writes movies by piping raw RGBA frames into ffmpeg. FrameSource::Open
 * chooses the source from the name: a movie extension first, then a frame-number pattern, and
 * otherwise one image read at once. MovieWriter is checked up front through CanWrite and
 * CheckSettings. Its first Add starts the encoder at that frame's size and depth, and only Finish
 * renames the temporary output over the target. On Windows the movie paths only report that movies
 * are not handled.
 */
#include "cli/footage.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/frame_pattern.h"
#include "cli/image_io.h"

#ifndef _WIN32
#include <unistd.h>

#include "cli/subprocess.h"
#endif

namespace quivera {

namespace {

// One picture for every frame.
class StillSource : public FrameSource {
public:
    // The picture is kept for the source's lifetime and copied into the caller's Image on every
    // Read, whatever frame number is asked for.
    explicit StillSource(Image image) : image_(std::move(image)) {}
    // Returning false means there is no span of frames of its own; Read accepts any frame number.
    bool Range(long long&, long long&) const override { return false; }
    bool Read(long long, Image& image, std::string&) override {
        image = image_;
        return true;
    }
    bool IsStill() const override { return true; }

private:
    Image image_;
};

// Numbered files: frame N is the file the pattern names for N.
class SequenceSource : public FrameSource {
public:
    // first and last come from the files that Open found; maxBytes is passed on to every single
    // read.
    SequenceSource(std::string pattern, long long first, long long last, std::uint64_t maxBytes)
        : pattern_(std::move(pattern)), first_(first), last_(last), maxBytes_(maxBytes) {}
    bool Range(long long& first, long long& last) const override {
        first = first_;
        last = last_;
        return true;
    }
    bool Read(long long frame, Image& image, std::string& error) override {
        // Each frame is its own file read on demand, so a file missing inside the range fails only
        // when its frame is asked for, with ReadImage's error.
        return ReadImage(FrameFileName(pattern_, frame), image, error, maxBytes_);
    }

private:
    std::string pattern_;
    long long first_, last_;
    std::uint64_t maxBytes_;
};

#ifndef _WIN32

constexpr char kInstallFfmpeg[] = "./build.sh installs it: apt-get install ffmpeg";

// Runs a program to its end and returns what it printed; false when it failed.
bool Capture(const std::vector<std::string>& argv, std::string& output, std::string& error) {
    Subprocess program;
    // The program's output is piped back to us; Read below returns 0 once it ends.
    if (!program.Start(argv, Subprocess::Stream::ItsOutput, error)) return false;
    char buffer[4096];
    // The whole output is gathered in memory before the exit status is looked at.
    for (std::size_t n; (n = program.Read(buffer, sizeof buffer)) > 0;) output.append(buffer, n);
    // A non-zero exit replaces error with what the program reported, and the output gathered so
    // far is left in place.
    if (program.Finish() != 0) {
        error = program.Messages();
        return false;
    }
    return true;
}

bool ParseRate(const std::string& text, FrameRate& rate) {
    long long num = 0, den = 0;
    // Both numbers must be read and be positive: "30000/1001" gives {30000, 1001}, while "25"
    // alone or "25/0" is refused.
    if (std::sscanf(text.c_str(), "%lld/%lld", &num, &den) != 2 || num <= 0 || den <= 0)
        return false;
    rate = FrameRate{num, den};
    return true;
}

// Whether ffmpeg's pixel format holds more than 8 bits in any component (its table of
// pixel formats says so in the last column, e.g. 10-10-10).
bool IsDeep(const std::string& pixelFormat) {
    std::string table, error;
    // When ffmpeg cannot list its pixel formats, the format counts as not deep, and the movie is
    // decoded at 8 bits.
    if (!Capture({"ffmpeg", "-hide_banner", "-v", "error", "-pix_fmts"}, table, error))
        return false;
    for (std::size_t at = 0; at < table.size();) {
        auto end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        char flags[16], name[64], depths[64];
        int components = 0, bits = 0;
        // A table line counts only when all five fields parse (flags, name, two numbers and the
        // depths) and the name equals the format, so header lines are passed over.
        if (std::sscanf(table.substr(at, end - at).c_str(), "%15s %63s %d %d %63s", flags, name,
                        &components, &bits, depths) == 5 &&
            pixelFormat == name) {
            // Walks the dash-separated depths. strtol stops at each '-', and the loop steps past
            // it, so "10-10-10" returns true at its first 10 and "8-8-8" ends at the terminator
            // with false.
            for (const char* d = depths; *d;) {
                char* next = nullptr;
                if (std::strtol(d, &next, 10) > 8) return true;
                d = *next ? next + 1 : next;
            }
            return false;
        }
        at = end + 1;
    }
    return false;
}

// A movie, decoded by the ffmpeg program into raw RGBA frames (16 bits per channel for
// footage of more than 8 bits). Frames come in order from the first one asked for; any
// other frame starts the decoder afresh, counting frames from the movie's start, so a
// frame number always names the same picture.
class MovieSource : public FrameSource {
public:
    static std::unique_ptr<FrameSource> Open(const std::string& path, std::string& error) {
        // Both programs are looked up on PATH before anything runs, so the message can name what
        // is missing.
        if (FindProgram("ffprobe").empty() || FindProgram("ffmpeg").empty()) {
            error = "reading the movie " + path +
                    " needs ffmpeg's programs ffprobe and ffmpeg, which are not on PATH (" +
                    kInstallFfmpeg + ")";
            return nullptr;
        }
        // Readability is tested first, so an unreadable file reports the system's reason instead
        // of ffprobe's output.
        if (access(path.c_str(), R_OK) != 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        std::string info;
        // Only the first video stream is asked about; -count_packets makes ffprobe read it
        // through, and its packet count is used as the frame count.
        if (!Capture({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                      "-show_entries", "stream=width,height,pix_fmt,r_frame_rate,nb_read_packets",
                      "-of", "default=noprint_wrappers=1", path},
                     info, error)) {
            error = "cannot read " + path + (error.empty() ? "" : ": " + error);
            return nullptr;
        }
        // Returns the text after "key=" up to the end of that line, or empty when the key is
        // absent; atoll of empty gives 0, which the check below refuses.
        auto field = [&](const char* key) {
            const std::string tag = std::string(key) + "=";
            const auto at = info.find(tag);
            if (at == std::string::npos) return std::string();
            const auto end = info.find('\n', at);
            return info.substr(at + tag.size(),
                               end == std::string::npos ? end : end - at - tag.size());
        };
        auto movie = std::unique_ptr<MovieSource>(new MovieSource(path));
        const long long width = std::atoll(field("width").c_str());
        const long long height = std::atoll(field("height").c_str());
        movie->frames_ = std::atoll(field("nb_read_packets").c_str());
        // A picture of at most 2^28 pixels keeps a 16-bit frame in Read within 2^28 * 4 * 2 = 2^31
        // bytes.
        if (width <= 0 || height <= 0 || width * height > (1ll << 28) || movie->frames_ <= 0) {
            error = path + ": no video frames that this tool can read";
            return nullptr;
        }
        movie->width_ = static_cast<A_long>(width);
        movie->height_ = static_cast<A_long>(height);
        // A rate that does not parse leaves num at 0, which Rate then reports as no stored rate.
        if (!ParseRate(field("r_frame_rate"), movie->rate_)) movie->rate_ = FrameRate{};
        // Any component of more than 8 bits selects 16-bit decoding; the frames then arrive as
        // rgba64le.
        movie->bits_ = IsDeep(field("pix_fmt")) ? 16 : 8;
        return movie;
    }

    bool Range(long long& first, long long& last) const override {
        first = 0;
        // Movie frames are numbered from 0, so a movie of 100 packets serves frames 0 to 99.
        last = frames_ - 1;
        return true;
    }
    FrameRate Rate() const override { return rate_; }

    bool Read(long long frame, Image& image, std::string& error) override {
        if (frame < 0 || frame >= frames_) {
            error = path_ + " has frames 0 to " + std::to_string(frames_ - 1) + ", not frame " +
                    std::to_string(frame);
            return false;
        }
        // A decoder is started afresh whenever the frame asked for is not the one the running
        // decoder yields next. Assigning to decoder_ destroys the previous Subprocess. The select
        // filter drops every frame numbered below `frame`, with its comma escaped for the filter
        // graph, so for frame 5 the first output is frame 5 counted from the movie's start.
        if (!decoder_ || frame != next_) {
            decoder_ = std::make_unique<Subprocess>();
            const std::vector<std::string> argv = {
                "ffmpeg",    "-hide_banner", "-nostdin",
                "-v",        "error",        "-noautorotate",
                "-i",        path_,          "-map",
                "0:v:0",     "-vf",          "select=gte(n\\," + std::to_string(frame) + ")",
                "-fps_mode", "passthrough",  "-f",
                "rawvideo",  "-pix_fmt",     bits_ == 8 ? "rgba" : "rgba64le",
                "-"};
            // On a failed start decoder_ still holds the new Subprocess, and next_ is unchanged.
            if (!decoder_->Start(argv, Subprocess::Stream::ItsOutput, error)) return false;
        }
        // There are four samples per pixel and bits_ / 8 bytes per sample: 1920x1080 at 16 bits
        // gives 8294400 samples and 16588800 bytes.
        const std::size_t samples = static_cast<std::size_t>(width_) * height_ * 4;
        const std::size_t bytesPerSample = bits_ / 8;
        bytes_.resize(samples * bytesPerSample);
        // A short read means the decoder ended or failed. It is waited for, its messages are kept,
        // and it is dropped, so the next Read starts a new one.
        if (decoder_->Read(bytes_.data(), bytes_.size()) != bytes_.size()) {
            decoder_->Finish();
            const std::string messages = decoder_->Messages();
            decoder_.reset();
            error = "cannot read frame " + std::to_string(frame) + " of " + path_ +
                    (messages.empty() ? "" : ": " + messages);
            return false;
        }
        // next_ advances only after a whole frame arrives, which lets sequential reads reuse the
        // running decoder.
        next_ = frame + 1;
        image.width = width_;
        image.height = height_;
        image.bits = bits_;
        image.rgba.resize(samples);
        for (std::size_t i = 0; i < samples; ++i)
            image.rgba[i] =
                bits_ == 8 ? bytes_[i] : static_cast<float>(bytes_[2 * i] | bytes_[2 * i + 1] << 8);
        return true;
    }

private:
    explicit MovieSource(std::string path) : path_(std::move(path)) {}

    std::string path_;
    A_long width_ = 0;
    A_long height_ = 0;
    int bits_ = 8;
    long long frames_ = 0;
    FrameRate rate_;
    std::unique_ptr<Subprocess> decoder_;
    long long next_ = 0;  // the frame the decoder gives next
    std::vector<std::uint8_t> bytes_;
};

// Codecs that take a constant-rate-factor quality, and the defaults of the containers.
bool TakesCrf(const std::string& codec) {
    return codec == "libx264" || codec == "libx265" || codec == "libvpx-vp9" ||
           codec == "libaom-av1" || codec == "libsvtav1";
}

std::string DefaultCodec(const std::string& ext) {
    // Containers without their own entry, .mp4, .m4v, .mkv and .avi among them, get libx264.
    if (ext == "mov") return "prores_ks";
    if (ext == "webm") return "libvpx-vp9";
    return "libx264";
}

// The encoder's own arguments: pixel format and quality of the codecs we know.
std::vector<std::string> CodecArguments(const std::string& codec, int crf) {
    std::vector<std::string> args = {"-c:v", codec};
    if (codec == "libx264" || codec == "libx265") {
        // When crf is -1, libx264 and libx265 use 18 and VP9 uses 32; with VP9, "-b:v 0" together
        // with -crf asks for constant quality.
        args.insert(args.end(),
                    {"-pix_fmt", "yuv420p", "-crf", std::to_string(crf < 0 ? 18 : crf)});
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

std::string TemporaryPath(const std::string& path) {
    // The process id keeps two runs writing one target apart, and the extension stays last so
    // ffmpeg picks the container from it: "out.mp4" becomes "out.mp4.part1234.mp4".
    return path + ".part" + std::to_string(static_cast<unsigned long>(getpid())) + "." +
           Extension(path);
}

#endif  // !_WIN32

}  // namespace

bool IsMovie(const std::string& path) {
    const std::string ext = Extension(path);
    for (const char* movie : {"mp4", "m4v", "mov", "mkv", "webm", "avi"})
        if (ext == movie) return true;
    return false;
}

const char* MovieSupportHelp() {
#ifdef _WIN32
    return "Numbered sequences of these formats in and out; no movies (the Linux build reads "
           "and writes them through ffmpeg).";
#else
    return "Numbered sequences of these formats in and out; movies (.mp4, .m4v, .mov, .mkv, "
           ".webm, .avi) in and out through the ffmpeg program.";
#endif
}

std::unique_ptr<FrameSource> FrameSource::Open(const std::string& path, std::string& error,
                                               std::uint64_t maxBytes) {
    // Movie names are tested before patterns, so a movie name holding a frame pattern is still
    // opened as a movie.
    if (IsMovie(path)) {
#ifdef _WIN32
        error = "this build reads no movies (" + path +
                "): render a numbered sequence of pictures, or use the Linux build";
        return nullptr;
#else
        return MovieSource::Open(path, error);
#endif
    }
    if (HasFramePattern(path)) {
        long long first = 0, last = 0;
        // first and last are the frame numbers found on disk for the pattern.
        if (!FramesPresent(path, first, last)) {
            error = "no files match the sequence " + path;
            return nullptr;
        }
        return std::make_unique<SequenceSource>(path, first, last, maxBytes);
    }
    Image image;
    // A plain picture is decoded here at once, so its errors surface from Open rather than from
    // Read.
    if (!ReadImage(path, image, error, maxBytes)) return nullptr;
    return std::make_unique<StillSource>(std::move(image));
}

#ifdef _WIN32

// Empty on Windows: encoder_ is never set there, and every Add and Finish fails with CanWrite's
// message.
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
    std::string temporary;
    A_long width = 0;
    A_long height = 0;
    int bits = 8;
    std::vector<std::uint8_t> bytes;
};

bool MovieWriter::CanWrite(const std::string& path, std::string& error) {
    if (FindProgram("ffmpeg").empty()) {
        error = "writing the movie " + path + " needs the ffmpeg program, which is not on PATH (" +
                kInstallFfmpeg + ")";
        return false;
    }
    // Fail before rendering anything when the folder does not take files.
    const std::string probe = TemporaryPath(path);
    FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return true;
}

bool MovieWriter::CheckSettings(const std::string& path, const MovieSettings& settings,
                                std::string& error) {
    const std::string codec =
        settings.codec.empty() ? DefaultCodec(Extension(path)) : settings.codec;
    // The codec is resolved the same way as in Add, so a default codec is checked too.
    if (settings.crf >= 0 && !TakesCrf(codec)) {
        error = "--crf suits libx264, libx265, libvpx-vp9, libaom-av1 and libsvtav1, not " + codec;
        return false;
    }
    std::string help;
    // The name counts as a video encoder only when ffmpeg's help for it contains "Encoder <codec>
    // "; ffmpeg failing to run gives the same message.
    if (!Capture({"ffmpeg", "-hide_banner", "-v", "error", "-h", "encoder=" + codec}, help,
                 error) ||
        help.find("Encoder " + codec + " ") == std::string::npos) {
        error = "ffmpeg has no video encoder '" + codec + "' (see ffmpeg -encoders)";
        return false;
    }
    return true;
}

MovieWriter::MovieWriter(std::string path, MovieSettings settings)
    : path_(std::move(path)), settings_(std::move(settings)) {}

MovieWriter::~MovieWriter() {
    // encoder_ is still set only for a movie whose Finish did not succeed; its ffmpeg is killed
    // and the partial temporary file removed.
    if (encoder_) {
        encoder_->ffmpeg.Kill();
        std::remove(encoder_->temporary.c_str());
    }
}

bool MovieWriter::Add(const HostWorld& world, std::string& error) {
    if (!encoder_) {
        auto encoder = std::make_unique<Encoder>();
        encoder->codec = settings_.codec.empty() ? DefaultCodec(Extension(path_)) : settings_.codec;
        encoder->temporary = TemporaryPath(path_);
        encoder->width = world.Width();
        encoder->height = world.Height();
        // One byte per channel is written as 8-bit rgba; any other depth is written as 16-bit
        // rgba64le.
        encoder->bits = world.BytesPerChannel() == 1 ? 8 : 16;
        // Checked before ffmpeg starts, so on failure neither a process nor a temporary file
        // exists.
        if (HalvesColour(encoder->codec) && (encoder->width % 2 || encoder->height % 2)) {
            error = encoder->codec +
                    " keeps colour at half size and needs an even width and "
                    "height, not " +
                    std::to_string(encoder->width) + "x" + std::to_string(encoder->height) +
                    ": write a .mov (ProRes 4444) or a numbered sequence";
            return false;
        }
        const FrameRate rate = settings_.rate;
        // ffmpeg reads raw frames of a fixed size and rate from its standard input ("-"); "-an"
        // writes no audio, and "-y" overwrites the temporary file.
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
        // +faststart moves the MP4/QuickTime index to the start of the file once encoding ends.
        if (ext == "mp4" || ext == "m4v" || ext == "mov")
            argv.insert(argv.end(), {"-movflags", "+faststart"});
        argv.push_back(encoder->temporary);
        if (!encoder->ffmpeg.Start(argv, Subprocess::Stream::ItsInput, error)) return false;
        // encoder_ is set only once ffmpeg has started, so after a failed start the destructor has
        // nothing to clean, and the next Add tries again.
        encoder_ = std::move(encoder);
    }
    Encoder& e = *encoder_;
    // Every later frame must match the first one's size, because ffmpeg was told one fixed frame
    // size.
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
        // Samples are truncated to integers and split low byte first to match rgba64le: 4660 gives
        // 0x34, then 0x12.
        const auto v = static_cast<std::uint32_t>(image.rgba[i]);
        if (e.bits == 8) {
            e.bytes[i] = static_cast<std::uint8_t>(v);
        } else {
            e.bytes[2 * i] = static_cast<std::uint8_t>(v);
            e.bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    if (!e.ffmpeg.Write(e.bytes.data(), e.bytes.size())) {
        // Finish waits for ffmpeg, so its messages are complete before they go into the error.
        e.ffmpeg.Finish();
        error = "ffmpeg stopped writing " + path_ + ": " + Messages();
        return false;
    }
    return true;
}

std::string MovieWriter::Messages() const {
    // ffmpeg names the temporary file; the user knows the movie's name.
    std::string text = encoder_->ffmpeg.Messages();
    const std::string& temporary = encoder_->temporary;
    // Each search starts again from the beginning. It ends because path_ is a prefix of the
    // temporary name and shorter than it, so an inserted path_ cannot contain the temporary name.
    for (auto at = text.find(temporary); at != std::string::npos; at = text.find(temporary))
        text.replace(at, temporary.size(), path_);
    return text;
}

bool MovieWriter::Finish(std::string& error) {
    // Finish without any Add fails, because no encoder ever started.
    if (!encoder_) {
        error = "no frames for the movie " + path_;
        return false;
    }
    // Waiting for ffmpeg closes its input, so the movie is completed before its exit status is
    // read.
    if (encoder_->ffmpeg.Finish() != 0) {
        error = "ffmpeg could not write " + path_ + ": " + Messages();
        return false;  // the destructor removes what ffmpeg left
    }
    // On POSIX, rename replaces an existing target in one step, so the movie appears whole or not
    // at all.
    if (std::rename(encoder_->temporary.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    // Reset only after the rename, so the destructor neither kills ffmpeg nor removes the finished
    // file.
    encoder_.reset();
    return true;
}

#endif

}  // namespace quivera
