/*
 * Prints the command's manual: a fixed head of options, one line built at run time naming the
 * image formats and movie support of this build, a fixed tail on vector levels and 16-bit values,
 * and the exit codes last.
 */
#include "cli/usage.h"

#include <cstdio>

#include "cli/exit_code.h"
#include "cli/footage_source.h"
#include "cli/image_io.h"

namespace quivera {

namespace {

// Printed with fputs, never as a printf format: the text holds %04d twice, which printf would read
// as conversions for arguments that are not there. Descriptions start at output column 27 and
// their continuations after 27 spaces; on the --param line each escaped quote takes two source
// characters but prints as one, so that line looks shifted here yet lines up when printed. The
// adjacent literals join into one array, so a line without its \n runs into the next.
constexpr char kUsageHead[] =
    "quivera-render: renders the Quivera heat-haze effect through the real plug-in module,\n"
    "exactly as the compositing host drives it.\n"
    "\n"
    "Usage:\n"
    "  quivera-render --input IMAGE --output FILE [options]\n"
    "  quivera-render --about | --list-params\n"
    "\n"
    "Rendering:\n"
    "  --input FOOTAGE          the layer to render: a picture (the same for every frame), a\n"
    "                           numbered sequence (shot.####.exr or shot.%04d.exr: frame N of\n"
    "                           the output is file N) or a movie (.mp4, .mov, .mkv, ...: frame N\n"
    "                           is the movie's frame N, counted from 0)\n"
    "  --output FILE            where to write: a picture, a numbered sequence (a run of '#' or\n"
    "                           %04d becomes the frame number: out.####.png -> out.0000.png ...)\n"
    "                           or a movie. Every file appears complete or not at all; a failure\n"
    "                           part way leaves the frames before it complete. An output that\n"
    "                           is a file of the input or the mask is refused.\n"
    "  --codec NAME             movies: the ffmpeg encoder (default: libx264 in yuv420p for\n"
    "                           .mp4/.m4v/.mkv/.avi, prores_ks 4444 with alpha for .mov,\n"
    "                           libvpx-vp9 with alpha for .webm)\n"
    "  --crf N                  movies: the quality of libx264 or libx265 (0 to 51), libvpx-vp9,\n"
    "                           libaom-av1 or libsvtav1 (0 to 63); lower is better; default 18\n"
    "                           for H.264\n"
    "  --depth 8|16|32          bits per channel of the host's pixel worlds (32: float);\n"
    "                           default: the input's (8, 16, or 32 for float pictures)\n"
    "  --param \"NAME=VALUE\"     set a parameter by its display name (repeatable), e.g.\n"
    "                           --param \"Distortion Amount=20\" --param \"Noise Pattern=Smoke\".\n"
    "                           VALUE: a number for sliders and angles (degrees), x,y for\n"
    "                           \"Noise Offset\", on or off for check boxes, a choice name or its\n"
    "                           number (from 1) for popups. Unknown names, values of the wrong\n"
    "                           kind and values outside the valid range are refused.\n"
    "                           Keyframes animate a value: VALUE@SECONDS,... with increasing\n"
    "                           times, e.g. \"Distortion Amount=0@0,20@1.5,5@3\" or \"Noise\n"
    "                           Offset=0,0@0,100,50@2\". Values change linearly between\n"
    "                           keyframes (angles and points per component) and hold before\n"
    "                           the first and after the last; popups and check boxes step.\n"
    "  --mask FOOTAGE           the \"Layer Mask\" layer (see \"Mask Mode\"), like --input\n"
    "  --first-frame N          the first frame to render (default: the lowest number present\n"
    "                           of a sequence, else 0). Frame N is rendered at N / fps seconds,\n"
    "                           so ranges rendered apart (a render farm's) give exactly the\n"
    "                           frames of one run.\n"
    "  --frames N               render N frames (default: to the last frame of a sequence or\n"
    "                           movie, else 1)\n"
    "  --fps F                  frames per second, a number or a ratio such as 24000/1001\n"
    "                           (default: the movie's, else 24)\n"
    "  --start SECONDS          time of the first frame instead of --first-frame (default 0)\n"
    "  --downsample X[,Y]       the host's downsample factors, e.g. 1/2 or 1/2,1/4 (default\n"
    "                           1/1): input and mask are reduced and the output is that small\n"
    "  --pixel-aspect N/D       pixel aspect ratio of the layer (default 1/1)\n"
    "  --max-memory BYTES       memory the pictures and pixel worlds may take, e.g. 512M or\n"
    "                           8G (default 4G; 1G in 32-bit builds). A picture or movie\n"
    "                           whose header claims more is refused before it is decoded.\n"
    "                           Every frame in flight (see --jobs) counts.\n"
    "  --jobs N                 frames in flight at once (default 1): read and pre-rendered in\n"
    "                           order, rendered and encoded on N threads through the one\n"
    "                           module, as the host's Multi-Frame Rendering does, written in\n"
    "                           order. The same files as one at a time; fewer are in flight\n"
    "                           where --max-memory asks it. A module that does not declare\n"
    "                           threaded rendering is entered by one frame at a time.\n"
    "  --quiet                  no progress bar (frames done, fps and time left)\n"
    "\n"
    "Information:\n"
    "  --about                  print the effect's about text\n"
    "  --list-params            print every parameter the effect declares (index, identifier,\n"
    "                           name, kind, ranges, default, precision, flags, choices) and the\n"
    "                           final parameter count; --param values are checked first\n"
    "  --plugin PATH            plug-in module to load (default: the module beside this program)\n"
    "  --help                   print this text\n"
    "\n"
    "Exercising the effect as a host may (testing):\n"
    "  --refuse-checkout WHAT   the host refuses a checkout: input-layer (smart pre-render),\n"
    "                           input, mask or output (smart render pixels)\n"
    "  --omit-layer WHAT        the host hands out no pixels for input or mask, without error\n"
    "  --row-padding BYTES      extra bytes at the end of every output row\n"
    "  --inject-host-fault KIND make a host callback fail while the module runs global setup,\n"
    "                           print that command's result, then drive the module on as usual.\n"
    "                           KIND: access-violation (the callback touches memory it does\n"
    "                           not own; caught on Windows), exception (the callback throws a\n"
    "                           C++ exception), handled (the callback faults and handles that\n"
    "                           itself)\n"
    "\n";

// By the formulas this text states, a file value 65535 becomes (65535 * 32768 + 32767) / 65535 =
// 2147483647 / 65535 = 32768 in integer division, and a world value 32768 is written as (32768 *
// 65535 + 16384) / 32768 = 65535; 0 stays 0 both ways, so both ends of the range survive a round
// trip. The leading \n gives the blank line after the line printf writes just before.
constexpr char kUsageTail[] =
    "\n"
    "Vector instructions: the effect renders with the best level this processor and system\n"
    "run (SSE2, AVX2 or AVX-512); the environment variable\n"
    "QUIVERA_SIMD=scalar|sse2|avx2|avx512 caps it. Every level renders the same bytes.\n"
    "\n"
    "16-bit values: the host's worlds hold 0 to 32768, files 0 to 65535; a file value f\n"
    "becomes (f * 32768 + 32767) / 65535 and a world value w is written as\n"
    "(w * 65535 + 16384) / 32768. Float worlds are written as 16-bit PNG or as float where\n"
    "the format holds floats.\n"
    "\n";

}  // namespace

void PrintUsage() {
    // fputs, unlike puts, adds no newline, so each text supplies its own line ends; the head's
    // closing blank line separates it from the build line.
    std::fputs(kUsageHead, stdout);
    // The only conversions are the two %s, so a percent sign inside either returned text is
    // printed as it stands.
    std::printf("Image formats of this build: %s.\n%s\n", ImageFormatsHelp(), MovieSupportHelp());
    std::fputs(kUsageTail, stdout);
    // ExitCodeHelp yields a string object, hence c_str(); it is printed as given, with nothing
    // appended.
    std::fputs(ExitCodeHelp().c_str(), stdout);
}

}  // namespace quivera
