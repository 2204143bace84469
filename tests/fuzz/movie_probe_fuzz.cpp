// What ffprobe says of a movie, as our reader parses it: the text is outside input (a
// crafted movie chooses much of it). A probe that is accepted must describe a movie we
// can count: positive sizes and frame count, a rate that is none or positive, and the
// same answer when the text is read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/movie_probe.h"

namespace quivera {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "movie_probe_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    MovieProbe probe;
    if (!ParseMovieProbe(text, probe)) return 0;
    if (probe.width <= 0 || probe.height <= 0 || probe.frames <= 0) Fail("a count below 1");
    if (probe.rate.num < 0 || probe.rate.den <= 0) Fail("a rate that is neither none nor positive");
    MovieProbe again;
    if (!ParseMovieProbe(text, again) || again.width != probe.width ||
        again.height != probe.height || again.frames != probe.frames ||
        again.pixelFormat != probe.pixelFormat)
        Fail("the same text read differently");
    if (FileUrl(probe.pixelFormat).rfind("file:", 0) != 0) Fail("a URL that is not a file");
    return 0;
}

}  // namespace quivera
