// The quivera-render command line: every option's value, and the parser that checks them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/footage_source.h"
#include "cli/host.h"
#include "cli/memory_limit.h"
#include "cli/movie_writer.h"

namespace quivera {

// Frames rendered at once unless --jobs says otherwise.
constexpr int kDefaultJobs = 1;
constexpr int kMaxJobs = 64;  // as --help and the refusal say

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
    int jobs = kDefaultJobs;  // frames in flight at once
};

// Reads the arguments (without the program name) into `options`; false, and the reason in
// `error`, for a command line the tool refuses (exit code 2).
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace quivera
