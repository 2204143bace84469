// A layer's pictures frame by frame, as quivera-render reads its footage: one picture for
// every frame, a numbered image sequence or a movie.
//
// Movies are read through the ffmpeg program (Linux build): frames come exact by frame
// number from `ffmpeg`'s raw output. Debian's OpenImageIO has a movie reader, but it
// returns a black last frame for H.264 movies, loses the alpha of some codecs and opens
// no .mkv or .webm (measured with 2.4.7), so it is not used for movies. The Windows builds
// read numbered sequences of the formats they know and no movies.
#pragma once

#include <memory>
#include <string>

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

// Where a user who lacks ffmpeg gets it.
constexpr char kInstallFfmpeg[] = "./build.sh installs it: apt-get install ffmpeg";

class FrameSource {
public:
    virtual ~FrameSource() = default;

    // A movie by its name, a sequence when the name holds a frame-number pattern and is
    // no file's name (frame_pattern.h), else one picture read at once. Null when it cannot be read,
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
    // What is wrong with footage that can still be read in part (a movie that ends too
    // early: its frames are those before the damage); empty when nothing is.
    virtual std::string Damage() const { return ""; }
};

}  // namespace quivera
