// The effect's parameters toward the compositing host: declaration at parameter setup,
// from the one parameter table (effect/params/param_table.h), and reading at the current
// time.
//
// Every parameter has a fixed identifier (1 to 22) that stays with it in the host's
// projects; the host's index of a parameter is looked up through ParamIndexMap.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "effect/params/param_table.h"
#include "effect/shell/command_context.h"

namespace quivera {

// Host index of each declared identifier; 0 for identifiers never declared. Shared by
// every instance of the effect in the process, from module load to unload. Written only
// by parameter setup, which the host sends on its main thread while other instances may
// be rendering: a repeated setup stores nothing (the indices come out the same), so
// readers on render threads never meet a write.
extern std::vector<std::uint32_t> ParamIndexMap;

// A copy of every popup's choices text; popup definitions point into it, so an entry
// must never move: a deque never relocates its elements when it grows. Only parameter
// setup touches it (on the host's main thread); rendering never reads it.
extern std::deque<std::string> PopupChoiceStore;

void AddFloatSlider(CommandContext& ctx, A_long id, const char* name, float validMin,
                    float validMax, float defaultValue, A_short precision, float sliderFraction);
void AddPopup(CommandContext& ctx, A_long id, const char* name, const char* choices);
void AddCheckbox(CommandContext& ctx, A_long id, const char* name);
void AddGroupStart(CommandContext& ctx, A_long id, const char* name);
void AddGroupEnd(CommandContext& ctx, A_long id);
void AddPoint(CommandContext& ctx, A_long id, const char* name);
void AddAngle(CommandContext& ctx, A_long id, const char* name);
void AddLayer(CommandContext& ctx, A_long id, const char* name);

// Declares the 22 parameters of the table in its order.
void DeclareParameters(CommandContext& ctx);

// The host index of an identifier (0 for one never declared).
A_long ParamIndex(A_long id);

float GetFloatParam(CommandContext& ctx, A_long id);
bool GetBoolParam(CommandContext& ctx, A_long id);
// Checks a parameter out at the current time into a zeroed definition and back in.
PF_ParamDef CheckoutParamAtCurrentTime(CommandContext& ctx, A_long id);

}  // namespace quivera
