// Who the effect is to the host: name, category, version and capability flags. The
// property-list resource (pipl/pipl_table.py) states the same values; a test holds the
// two together.
#pragma once

#include "host/ae_host.h"

namespace effect {

inline constexpr char kName[] = "Quivera";
inline constexpr char kCategory[] = "Orvalen";
inline constexpr char kMatchName[] = "ORVALEN Quivera";
inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionBuild = 31;

// The host's packed version: major << 19 | minor << 15 | build (1.0, build 31).
inline constexpr A_u_long kPackedVersion = (static_cast<A_u_long>(kVersionMajor) << 19) |
                                           (static_cast<A_u_long>(kVersionMinor) << 15) |
                                           static_cast<A_u_long>(kVersionBuild);
static_assert(kPackedVersion == 0x8001F, "packed version of 1.0 build 31");

// The output changes with time even when no parameter does (the noise evolves).
inline constexpr A_long kOutFlags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_PIX_INDEPENDENT |
                                    PF_OutFlag_I_EXPAND_BUFFER | PF_OutFlag_NON_PARAM_VARY;
// Not declared thread-safe: commands on one module must not overlap.
inline constexpr A_long kOutFlags2 =
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_REVEALS_ZERO_ALPHA | PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG;
static_assert(kOutFlags == 0x2000604 && kOutFlags2 == 0x1488, "flags the property list states");

inline constexpr char kWebAddress[] = "https://www.orvalen.com";
inline constexpr char kNotice[] = "Copyright (c) 2026 Orvalen. All rights reserved.";

}  // namespace effect
