// What ffprobe says of a movie's first video stream: size, pixel format, frame rate and
// the frames it holds (its packets, counted by reading the file to its end). The text is
// outside input: it is parsed strictly, and a movie whose header claims what this tool
// cannot hold is refused before any frame is decoded.
#pragma once

#include <string>

#include "cli/footage_source.h"

namespace quivera {

struct MovieProbe {
    long long width = 0;
    long long height = 0;
    std::string pixelFormat;
    FrameRate rate;  // num 0 when ffprobe gives none
    long long frames = 0;
};

// Reads ffprobe's "key=value" lines (-show_entries stream=width,height,pix_fmt,
// r_frame_rate,nb_read_packets -of default=noprint_wrappers=1). False when a size or the
// frame count is missing or not a positive number.
bool ParseMovieProbe(const std::string& text, MovieProbe& probe);

// The movie's name as ffmpeg's programs must get it: a file, never an option ("-x.mp4")
// or another protocol ("pipe:0.mp4" would read our standard input).
std::string FileUrl(const std::string& path);

#ifndef _WIN32
// Runs ffprobe. False when it fails or finds no video frames, saying why in `error`.
// What ffprobe complained of while reading a movie it could still count (a file that
// ends too early) goes to `damage`.
bool ProbeMovie(const std::string& path, MovieProbe& probe, std::string& damage,
                std::string& error);
#endif

}  // namespace quivera
