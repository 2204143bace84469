// The compositing host's effect interface as this effect uses it: command selectors,
// the input and output records of a command, parameter definitions, pixel worlds, the
// smart-render records and the host's callbacks.
//
// These declarations are our own, written from the host's published names. They are the
// binary contract between the effect and our own host (quivera-render and the test
// host), which include this very file. Only this folder touches these records; the rest
// of the effect goes through host_layer.h, so that a build against the vendor's
// interface replaces this folder alone.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define PF_CALLBACK __cdecl
#else
#define PF_CALLBACK
#endif

using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_char = char;
using PF_Err = A_long;
using PF_Fixed = A_long;  // 16.16 fixed point
using PF_Handle = void**;
using PF_ProgPtr = void*;  // the host's reference to one effect instance

// Command selectors.
enum : A_long {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_RENDER = 11,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
    PF_Cmd_NUM_CMDS = 25,
};

// Error codes.
enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
};

// Global output flags.
enum : A_long {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_NON_PARAM_VARY = 0x4,
    PF_OutFlag_I_EXPAND_BUFFER = 0x200,
    PF_OutFlag_PIX_INDEPENDENT = 0x400,
    PF_OutFlag_DEEP_COLOR_AWARE = 0x2000000,
};
enum : A_long {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 0x8,
    PF_OutFlag2_I_AM_THREADSAFE = 0x10,
    PF_OutFlag2_REVEALS_ZERO_ALPHA = 0x80,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
};

// Parameter kinds.
enum : A_long {
    PF_Param_LAYER = 0,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
};

enum : A_long {
    PF_ParamFlag_START_COLLAPSED = 0x20,
};

enum : A_long {
    PF_LayerDefault_NONE = 0,
    PF_LayerDefault_MYSELF = -1,
};

enum : A_long {
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1,
};

enum : A_long {
    PF_Field_FRAME = 0,
    PF_ChannelMask_ARGB = 0xF,
};

constexpr A_long PF_MAX_EFFECT_MSG_LEN = 255;
constexpr A_long PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
constexpr A_long PF_ParamIndex_APPEND = -1;

struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

struct PF_LRect {
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
};

// A pixel world: a buffer of ARGB pixels, 4 channels of 8 bits, 16 bits (0 to 32768) or
// 32-bit float, with its geometry.
struct PF_EffectWorld {
    A_long world_flags;
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_LRect extent_hint;
    PF_RationalScale pix_aspect_ratio;
    A_long origin_x;
    A_long origin_y;
    A_long dephault;  // layer parameters: PF_LayerDefault_*
    void* platform_ref;
};
using PF_LayerDef = PF_EffectWorld;

struct PF_FloatSliderDef {
    double value;
    A_char phase;
    A_char value_desc[1];
    float valid_min;
    float valid_max;
    float slider_min;
    float slider_max;
    float dephault;
    A_short precision;
    A_short display_flags;
    A_long fs_flags;
    float curve_tolerance;
    bool useExponent;
    float exponent;
};

struct PF_PopupDef {
    A_long value;
    A_short num_choices;
    A_short dephault;
    const A_char* namesptr;  // choices separated by '|'
};

struct PF_CheckBoxDef {
    A_long value;
    bool dephault;
    const A_char* nameptr;  // text beside the box
};

struct PF_PointDef {
    PF_Fixed x_value;
    PF_Fixed y_value;
    bool restrict_bounds;
    PF_Fixed x_dephault;
    PF_Fixed y_dephault;
};

struct PF_AngleDef {
    PF_Fixed value;
    PF_Fixed dephault;
};

union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_FloatSliderDef fs_d;
    PF_PopupDef pd;
    PF_CheckBoxDef bd;
    PF_PointDef td;
    PF_AngleDef ad;
};

struct PF_ParamDef {
    union {
        A_long id;  // the effect's own identifier of the parameter
        A_long change_flags;
    } uu;
    A_long ui_flags;
    A_short ui_width;
    A_short ui_height;
    A_long param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    A_long flags;
    PF_ParamDefUnion u;
};
using PF_ParamList = PF_ParamDef**;

// Callbacks through which the effect declares and reads its parameters.
struct PF_InteractCallbacks {
    PF_Err(PF_CALLBACK* checkout_param)(PF_ProgPtr effect_ref, A_long index, A_long what_time,
                                        A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err(PF_CALLBACK* checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err(PF_CALLBACK* add_param)(PF_ProgPtr effect_ref, A_long index, PF_ParamDef* def);
};

struct PF_ANSICallbacks {
    A_char*(PF_CALLBACK* strcpy)(A_char* dest, const A_char* src);
};

struct PF_UtilCallbacks {
    PF_Handle(PF_CALLBACK* host_new_handle)(std::uint64_t size);
    void(PF_CALLBACK* host_dispose_handle)(PF_Handle handle);
    void*(PF_CALLBACK* host_lock_handle)(PF_Handle handle);
    void(PF_CALLBACK* host_unlock_handle)(PF_Handle handle);
    PF_ANSICallbacks ansi;
};

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    A_long version;
    A_long current_time;
    A_long time_step;
    A_u_long time_scale;
    A_long width;
    A_long height;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
};

struct PF_OutData {
    A_u_long my_version;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long num_params;
    A_long out_flags;
    A_long out_flags2;
    A_long width;
    A_long height;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
};

// What the host asks an effect to produce, and what the effect asks of its inputs.
struct PF_RenderRequest {
    PF_LRect rect;
    A_long field;
    A_long channel_mask;
    bool preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
};

struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    A_long solid;
    A_long reservedB[3];
    A_long ref_width;
    A_long ref_height;
};

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
};

struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    bool solid;
    bool reserved;
    A_long flags;
    void* pre_render_data;
    void(PF_CALLBACK* delete_pre_render_data_func)(void*);
};

struct PF_PreRenderCallbacks {
    PF_Err(PF_CALLBACK* checkout_layer)(PF_ProgPtr effect_ref, A_long index, A_long checkout_idL,
                                        const PF_RenderRequest* req, A_long what_time,
                                        A_long time_step, A_u_long time_scale,
                                        PF_CheckoutResult* checkout_result);
};

struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;  // 8, 16 or 32 (float)
    void* pre_render_data;
};

struct PF_SmartRenderCallbacks {
    PF_Err(PF_CALLBACK* checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                               PF_EffectWorld** pixels);
    PF_Err(PF_CALLBACK* checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    PF_Err(PF_CALLBACK* checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};

// The exported entry point every host command arrives through.
extern "C" {
typedef PF_Err(PF_CALLBACK* PF_PluginMainFunc)(A_long cmd, PF_InData* in_data, PF_OutData* out_data,
                                               PF_ParamList params, PF_LayerDef* output,
                                               void* extra);
}
