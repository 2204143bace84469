// The host's side of the parameters: the definitions the effect declared, in order, and
// their current values, which checkouts hand back. Checkouts of frames in flight read it
// on several threads at once (the const members change nothing); it is changed only
// between frames.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "effect/shell/ae/ae_host.h"

namespace quivera {

class ParamStore {
public:
    // Forgets every definition and puts the host's own input layer at index 0.
    void Reset();
    // The effect declares one more parameter (index -1 appends).
    PF_Err Add(A_long index, const PF_ParamDef& def);

    A_long Count() const { return static_cast<A_long>(defs_.size()); }
    const PF_ParamDef* At(A_long index) const;
    PF_ParamDef* At(A_long index);
    // Index of the parameter with this display name, or -1.
    A_long Find(const std::string& displayName) const;

    // Sets a value from its command-line text: a number for sliders and angles (degrees),
    // "x,y" for points, "on"/"off" for check boxes, a choice name or its 1-based number
    // for popups. Refuses unknown names, layers and groups, malformed text and values
    // outside the valid range, saying why in `error`.
    //
    // Keyframes animate the value: "VALUE@SECONDS,VALUE@SECONDS,..." with increasing
    // times, e.g. "0@0,20@1.5,5@3" or, for a point, "0,0@0,100,50@2". Sliders interpolate
    // linearly between keyframes, angles and points per component; popups and check boxes
    // keep each keyframe's value until the next. Before the first keyframe and after the
    // last the value holds. A later setting of the same parameter replaces the earlier.
    bool SetFromText(const std::string& displayName, const std::string& text, std::string& error);

    // The definition as a checkout at `time` / `timeScale` seconds receives it: the value
    // at that time for animated parameters, the set value otherwise. False for an index
    // that does not exist.
    bool ValueAt(A_long index, A_long time, A_u_long timeScale, PF_ParamDef& def) const;

    // One line per parameter and the final count, the same bytes on every platform.
    std::string Listing(A_long numParams) const;

private:
    struct Keyframe {
        double seconds;
        PF_ParamDefUnion value;
    };
    bool ParseValue(const PF_ParamDef& def, const std::string& text, PF_ParamDefUnion& value,
                    std::string& error) const;

    std::vector<PF_ParamDef> defs_;
    std::map<A_long, std::vector<Keyframe>> animations_;  // by index
    std::deque<std::string> choices_;  // popup texts, owned by the host once declared
};

// Shortest text that reads back as the same float: identical on every platform.
std::string FormatFloat(float v);

}  // namespace quivera
