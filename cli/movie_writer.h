// Movies written whole through the ffmpeg program (Linux build); the Windows builds write
// no movies.
#pragma once

#include <memory>
#include <string>

#include "cli/footage_source.h"
#include "cli/host_world.h"

namespace quivera {

struct MovieSettings {
    std::string codec;  // an ffmpeg encoder; empty: the default of the container
    int crf = -1;       // quality for the codecs that take one; -1: the codec's default
    FrameRate rate;
};

// A movie written frame by frame into ffmpeg, to a temporary file beside the target that
// is renamed over it only when ffmpeg has finished and the movie, read back, holds every
// frame: the movie appears complete or not at all. Default codecs: H.264 in yuv420p (.mp4, .m4v,
// .mkv, .avi; CRF 18), ProRes 4444 with alpha (.mov), VP9 with alpha (.webm).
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
    std::string Named(std::string text) const;
    std::string path_;
    MovieSettings settings_;
    std::unique_ptr<Encoder> encoder_;
};

}  // namespace quivera
