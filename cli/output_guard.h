// An output must never replace the footage it is rendered from: a file the run would
// write that is (not merely is spelled like) a file of the input or the mask is refused
// before anything is rendered.
#pragma once

#include "cli/failure.h"
#include "cli/frame_clock.h"
#include "cli/options.h"

namespace quivera {

// False (exit code 2) when a file of the output range is a file of --input or --mask:
// the same file, whatever the spelling, links included.
bool OutputSparesFootage(const Options& options, const FramePlan& plan, Failure& failure);

}  // namespace quivera
