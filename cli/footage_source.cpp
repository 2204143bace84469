/*
 * Opens a footage path as a FrameSource and reads its frames on demand. Open tests for a movie
 * extension first, then for a frame-number pattern that names no existing file, and otherwise
 * reads one picture at once; each case becomes its own source class. Stills hand out a copy of the
 * same picture for every frame, and sequences read the numbered file for each frame afresh.
 * Movies, outside Windows, keep one ffmpeg process decoding forward and restart it whenever a
 * frame out of order is asked for.
 */
#include "cli/footage_source.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/checked_size.h"
#include "cli/frame_pattern.h"
#include "cli/image_io.h"
#include "cli/movie_probe.h"

#ifndef _WIN32
#include <unistd.h>

#include "cli/subprocess.h"
#endif

namespace quivera {

namespace {

// One picture for every frame.
class StillSource : public FrameSource {
public:
    // Open reads the picture once, and the source keeps it for its whole life.
    explicit StillSource(Image image) : image_(std::move(image)) {}
    // No range: callers fall back to their own frame numbers, and any frame number reads the same
    // picture.
    bool Range(long long&, long long&) const override { return false; }
    // The frame number is ignored; every call copies the stored picture into the caller's image.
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
    // first and last are the lowest and highest numbers found on disk when the sequence was
    // opened; Range does not see files added or removed later.
    SequenceSource(std::string pattern, long long first, long long last, std::uint64_t maxBytes)
        : pattern_(std::move(pattern)), first_(first), last_(last), maxBytes_(maxBytes) {}
    bool Range(long long& first, long long& last) const override {
        first = first_;
        last = last_;
        return true;
    }
    // Each call builds the frame's file name from the pattern (frame 7 of shot.####.exr is
    // shot.0007.exr) and reads it from disk; nothing is kept between frames.
    bool Read(long long frame, Image& image, std::string& error) override {
        return ReadImage(FrameFileName(pattern_, frame), image, error, maxBytes_);
    }

private:
    std::string pattern_;
    long long first_, last_;
    std::uint64_t maxBytes_;
};

#ifndef _WIN32

// Whether ffmpeg's pixel format holds more than 8 bits in any component (its table of
// pixel formats says so in the last column, e.g. 10-10-10).
bool IsDeep(const std::string& pixelFormat) {
    std::string table, error;
    // If the table cannot be captured, the format counts as 8 bits and the movie is decoded as
    // rgba.
    if (!Capture({"ffmpeg", "-hide_banner", "-v", "error", "-pix_fmts"}, table, error))
        return false;
    for (std::size_t at = 0; at < table.size();) {
        auto end = table.find('\n', at);
        if (end == std::string::npos) end = table.size();
        char flags[16], name[64], depths[64];
        int components = 0, bits = 0;
        // Each row parses as flags, name, component count, bits per pixel and per-component
        // depths; headings and other rows that do not give five fields are skipped, and a format
        // missing from the table counts as 8 bits.
        if (std::sscanf(table.substr(at, end - at).c_str(), "%15s %63s %d %d %63s", flags, name,
                        &components, &bits, depths) == 5 &&
            pixelFormat == name) {
            // Walks the dash-separated depths: for "10-10-10" the first number, 10, is above 8 and
            // returns true; for "8-8-8" all three are read and the loop ends, so the result is
            // false.
            for (const char* d = depths; *d;) {
                char* next = nullptr;
                if (std::strtol(d, &next, 10) > 8) return true;
                // After the last number, next points at the terminating null, which ends the loop;
                // otherwise the pointer steps over the one separator character.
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
    // Refuses the movie before any decoding: both programs must be on PATH, the file must be
    // readable, the probed size must be sane, and one frame must fit in maxBytes. On success it
    // stores the size, frame count, rate, depth and any damage report for later reads.
    static std::unique_ptr<FrameSource> Open(const std::string& path, std::string& error,
                                             std::uint64_t maxBytes) {
        if (FindProgram("ffprobe").empty() || FindProgram("ffmpeg").empty()) {
            error = "reading the movie " + path +
                    " needs ffmpeg's programs ffprobe and ffmpeg, which are not on PATH (" +
                    kInstallFfmpeg + ")";
            return nullptr;
        }
        if (access(path.c_str(), R_OK) != 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            return nullptr;
        }
        MovieProbe probe;
        std::string damage;
        // ProbeMovie fills error when it fails; damage is a partial-read report that does not stop
        // the open.
        if (!ProbeMovie(path, probe, damage, error)) return nullptr;
        std::uint64_t pixels = 0;
        // A width × height product that overflows, or that exceeds 1 << 28 pixels, is reported as
        // unreadable rather than as too large.
        if (!CheckedProduct({probe.width, probe.height}, pixels) || pixels > (1ull << 28)) {
            error = path + ": no video frames that this tool can read";
            return nullptr;
        }
        const int bits = IsDeep(probe.pixelFormat) ? 16 : 8;
        // Refused from the header, as pictures are, before ffmpeg decodes anything: a
        // frame is held as ffmpeg's samples and as the picture they become.
        const std::uint64_t needed = pixels * 4 * (sizeof(float) + bits / 8);
        // Each pixel has four samples, held once as floats and once as raw samples of bits / 8
        // bytes. 1920 × 1080 at 8 bits needs 2073600 × 4 × 5 = 41472000 bytes, and at 16 bits
        // 49766400. With pixels capped at 1 << 28, the product cannot overflow 64 bits.
        if (needed > maxBytes) {
            error = path + ": " +
                    OverLimitText("a picture of " + std::to_string(probe.width) + " x " +
                                      std::to_string(probe.height) + " pixels",
                                  needed, maxBytes);
            return nullptr;
        }
        // The constructor is private, so Open is the only way to make a MovieSource; new is used
        // because make_unique cannot reach a private constructor.
        auto movie = std::unique_ptr<MovieSource>(new MovieSource(path));
        movie->width_ = static_cast<A_long>(probe.width);
        movie->height_ = static_cast<A_long>(probe.height);
        movie->frames_ = probe.frames;
        movie->rate_ = probe.rate;
        movie->bits_ = bits;
        movie->damage_ = damage;
        return movie;
    }

    std::string Damage() const override { return damage_; }

    // Frames are numbered from 0, as ffmpeg counts them, so a movie of 240 frames has the range 0
    // to 239.
    bool Range(long long& first, long long& last) const override {
        first = 0;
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
        // The running decoder is reused only when the request is exactly the frame after the last
        // one read. The first read, any jump back or forward, and a read after a failure all start
        // a new ffmpeg, which replaces the old one.
        if (!decoder_ || frame != next_) {
            decoder_ = std::make_unique<Subprocess>();
            // The select filter drops every frame before the wanted one, counting from the movie's
            // start. Passthrough keeps ffmpeg from duplicating or dropping frames to reach a
            // constant rate, so the first raw frame out is frame `frame`. bits_ picks 4 bytes per
            // pixel or 8 little-endian bytes.
            const std::vector<std::string> argv = {
                "ffmpeg",    "-hide_banner", "-nostdin",
                "-v",        "error",        "-noautorotate",
                "-i",        FileUrl(path_), "-map",
                "0:v:0",     "-vf",          "select=gte(n\\," + std::to_string(frame) + ")",
                "-fps_mode", "passthrough",  "-f",
                "rawvideo",  "-pix_fmt",     bits_ == 8 ? "rgba" : "rgba64le",
                "-"};
            if (!decoder_->Start(argv, Subprocess::Stream::ItsOutput, error)) return false;
        }
        // A frame is width × height × 4 samples: at 1920 × 1080 and 16 bits, that is 8294400
        // samples and 16588800 bytes.
        const std::size_t samples = static_cast<std::size_t>(width_) * height_ * 4;
        const std::size_t bytesPerSample = bits_ / 8;
        bytes_.resize(samples * bytesPerSample);
        // The read must fill the whole buffer; a short read means the stream stopped before this
        // frame was complete.
        if (decoder_->Read(bytes_.data(), bytes_.size()) != bytes_.size()) {
            // The frame is missing whatever the decoder's exit status; its own words say why.
            decoder_->Finish();
            const std::string messages = decoder_->Messages();
            // Dropping the decoder makes the next Read start ffmpeg again rather than read from a
            // finished process.
            decoder_.reset();
            error = "cannot read frame " + std::to_string(frame) + " of " + path_ +
                    (messages.empty() ? "" : ": " + messages);
            return false;
        }
        // Keeping the following frame number lets a caller that reads 10, 11, 12 keep one decoder
        // running.
        next_ = frame + 1;
        image.width = width_;
        image.height = height_;
        image.bits = bits_;
        image.rgba.resize(samples);
        // Samples keep their integer scale, 0 to 255 or 0 to 65535. A 16-bit sample is built low
        // byte first, so the bytes 0x34 and 0x12 give 4660.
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
    std::string damage_;
    std::unique_ptr<Subprocess> decoder_;
    long long next_ = 0;  // the frame the decoder gives next
    std::vector<std::uint8_t> bytes_;
};

#endif  // !_WIN32

}  // namespace

// The extension is compared exactly against these six strings.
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

// The tests run in this order, so a movie name that holds '#' still opens as a movie, and a
// pattern-like name that an existing file carries is read as one picture.
std::unique_ptr<FrameSource> FrameSource::Open(const std::string& path, std::string& error,
                                               std::uint64_t maxBytes) {
    if (IsMovie(path)) {
#ifdef _WIN32
        error = "this build reads no movies (" + path +
                "): render a numbered sequence of pictures, or use the Linux build";
        return nullptr;
#else
        return MovieSource::Open(path, error, maxBytes);
#endif
    }
    if (NamesSequence(path)) {
        long long first = 0, last = 0;
        if (!FramesPresent(path, first, last, error)) {
            // FramesPresent leaves error empty when the folder lists but nothing matches, and
            // fills it when the folder cannot be listed; only the first case gets this message.
            if (error.empty()) error = "no files match the sequence " + path;
            return nullptr;
        }
        return std::make_unique<SequenceSource>(path, first, last, maxBytes);
    }
    Image image;
    if (!ReadImage(path, image, error, maxBytes)) return nullptr;
    return std::make_unique<StillSource>(std::move(image));
}

}  // namespace quivera
