// Footage in and out of quivera-render: a layer's pictures frame by frame (one picture for
// every frame, a numbered image sequence or a movie), and movies written whole.
//
// Movies go through the ffmpeg program (Linux build): frames are read from `ffmpeg`'s raw
// output, exact by frame number, and written by piping raw frames into it. Debian's
// OpenImageIO has a movie reader, but it returns a black last frame for H.264 movies,
// loses the alpha of some codecs and opens no .mkv or .webm (measured with 2.4.7), so it
// is not used for movies. The Windows builds read and write numbered sequences of the
// formats they know and no movies.
#pragma once

#include <memory>
#include <string>

#include "cli/host_world.h"
#include "cli/image.h"
#include "cli/memory_limit.h"

namespace quivera {

// Frames per second as a ratio (24000/1001 for NTSC film).
struct FrameRate {
    long long num = 0;
    long long den = 1;
};

// True for the file names this tool treats as movies (.mp4, .m4v, .mov, .mkv, .webm,
// .avi).
bool IsMovie(const std::string& path);

// What this build does with movies, for --help.
const char* MovieSupportHelp();

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // A movie by its name, a sequence when the name holds a frame-number pattern
    // (frame_pattern.h), else one picture read at once. Null when it cannot be read,
    // saying why.
    // Pictures whose decoding would need more than `maxBytes` are refused (image_io.h).
    static std::unique_ptr<FrameSource> Open(const std::string& path, std::string& error,
                                             std::uint64_t maxBytes = kDefaultMaxMemory);

    // The frames present, for sequences and movies; false for a picture, which serves
    // every frame.
    virtual bool Range(long long& first, long long& last) const = 0;
    // The frame rate stored in a movie; none (num 0) otherwise.
    virtual FrameRate Rate() const { return FrameRate{}; }
    // The picture of frame `frame`. Frames are read fastest in increasing order.
    virtual bool Read(long long frame, Image& image, std::string& error) = 0;
    // True when every frame is the same picture.
    virtual bool IsStill() const { return false; }
};

struct MovieSettings {
    std::string codec;  // an ffmpeg encoder; empty: the default of the container
    int crf = -1;       // quality for the codecs that take one; -1: the codec's default
    FrameRate rate;
};

// A movie written frame by frame into ffmpeg, to a temporary file beside the target that
// is renamed over it only when ffmpeg has finished: the movie appears complete or not at
// all. Default codecs: H.264 in yuv420p (.mp4, .m4v, .mkv, .avi; CRF 18), ProRes 4444
// with alpha (.mov), VP9 with alpha (.webm).
class MovieWriter {
public:
    // Checks before anything is rendered that the movie can be written: ffmpeg is there
    // and the folder takes files.
    static bool CanWrite(const std::string& path, std::string& error);
    // Checks that ffmpeg has the codec and that the settings suit it.
    static bool CheckSettings(const std::string& path, const MovieSettings& settings,
                              std::string& error);

    MovieWriter(std::string path, MovieSettings settings);
    ~MovieWriter();  // an unfinished movie is abandoned: nothing is left behind
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Adds a frame; the first one fixes the movie's size and depth.
    bool Add(const HostWorld& world, std::string& error);
    // Ends the movie and moves it into place.
    bool Finish(std::string& error);

private:
    struct Encoder;
    std::string Messages() const;
    std::string path_;
    MovieSettings settings_;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace quivera
