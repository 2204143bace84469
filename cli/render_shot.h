// Rendering a shot: the frames of the range read from the footage, rendered through the
// module and written, each output file complete or not at all.
#pragma once

#include "cli/failure.h"
#include "cli/host.h"
#include "cli/options.h"

namespace quivera {

// Renders the range the options name through `host`, after parameter setup. A failure at
// a frame leaves every frame before it written and complete, and says which frame failed.
bool RenderShot(Host& host, const Options& options, Failure& failure);

}  // namespace quivera
