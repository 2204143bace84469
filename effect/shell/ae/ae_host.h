// The compositing host's effect interface as this effect uses it: command selectors, the
// input and output records of a command, parameter definitions, pixel worlds, the
// smart-render records and the host's callback tables.
//
// The host allocates these records and calls through these tables, so they must match the
// host's published SDK byte for byte on both architectures. The declarations are our own,
// written from the published names, in the published field order and with the published
// types; every record is declared whole, reserved fields and callbacks we never call
// included, so that every field lands where the host puts it. ae_host_layout.cpp pins
// every size, offset and value against the SDK's numbers per architecture (our own host
// includes this very file and could never notice a misplaced field by itself).
//
// Only this folder touches these records; the rest of the effect goes through host_layer.h.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#define PF_CALLBACK __cdecl
#else
#define PF_CALLBACK
#endif

// The SDK lays its records out with 8-byte packing; every member here is naturally aligned
// at 8 bytes or less, so this changes nothing for a compiler with the usual defaults and
// keeps the layout when the project's packing differs.
#pragma pack(push, 8)

using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_char = char;
using A_u_char = std::uint8_t;
using A_FpLong = double;
using A_FpShort = float;
using A_u_longlong = std::uint64_t;

using PF_Err = A_long;
using PF_Cmd = A_long;
using PF_Fixed = A_long;  // 16.16 fixed point
using PF_UFixed = A_u_long;
using PF_Boolean = A_char;
using PF_Handle = void**;
using PF_ProgPtr = void*;   // the host's opaque reference to one effect instance
using PF_PixelPtr = void*;  // the host's opaque pointer to the first pixel of a world
using PF_FpLong = A_FpLong;
using PF_FpShort = A_FpShort;
using PF_ParamIndex = A_long;
using PF_ParamValue = A_long;
using PF_ParamType = A_long;
using PF_ParamFlags = A_long;
using PF_ParamUIFlags = A_long;
using PF_ChangeFlags = A_long;
using PF_ValueDisplayFlags = A_short;
using PF_FSliderFlags = A_u_long;
using PF_PathID = A_u_long;
using PF_ArbitraryH = PF_Handle;
using PF_Quality = A_long;
using PF_Field = A_long;
using PF_InFlags = A_long;
using PF_OutFlags = A_long;
using PF_OutFlags2 = A_long;
using PF_WorldFlags = A_long;
using PF_SoundFormat = A_short;
using PF_SoundChannels = A_short;
using PF_SoundSampleSize = A_short;
using PF_RenderOutputFlags = A_short;
using PF_ChannelMask = A_long;
using PF_GPU_Framework = A_long;

// A slot of a callback table that the effect and our host never call: a function pointer
// of the right size in the right place, without the types of its arguments.
using PF_CallbackSlot = void(PF_CALLBACK*)();

// Command selectors (the host never reorders them).
enum : PF_Cmd {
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
enum : PF_OutFlags {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_NON_PARAM_VARY = 0x4,
    PF_OutFlag_I_EXPAND_BUFFER = 0x200,
    PF_OutFlag_PIX_INDEPENDENT = 0x400,
    PF_OutFlag_DEEP_COLOR_AWARE = 0x2000000,
};
enum : PF_OutFlags2 {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 0x8,
    PF_OutFlag2_I_AM_THREADSAFE = 0x10,
    PF_OutFlag2_REVEALS_ZERO_ALPHA = 0x80,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 0x400,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 0x1000,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 0x8000000,
};

// Parameter kinds.
enum : PF_ParamType {
    PF_Param_LAYER = 0,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
};

enum : PF_ParamFlags {
    PF_ParamFlag_START_COLLAPSED = 0x20,
};

enum : A_long {
    PF_LayerDefault_MYSELF = -1,
    PF_LayerDefault_NONE = 0,
};

enum : PF_RenderOutputFlags {
    PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS = 0x1,
};

enum : PF_Field {
    PF_Field_FRAME = 0,
};

enum : PF_ChannelMask {
    PF_ChannelMask_ARGB = 0xF,
};

// Lengths of the host's text fields, without their terminator.
enum : A_long {
    PF_MAX_EFFECT_NAME_LEN = 31,
    PF_MAX_EFFECT_PARAM_NAME_LEN = 31,
    PF_MAX_PARAM_DESCRIPTION_LEN = 31,
    PF_MAX_PARAM_VALUE_LEN = 31,
    PF_MAX_EFFECT_MSG_LEN = 255,
};

// Release stages of a packed version.
enum : A_long {
    PF_Stage_DEVELOP = 0,
    PF_Stage_ALPHA = 1,
    PF_Stage_BETA = 2,
    PF_Stage_RELEASE = 3,
};

// The host's packed form of an effect version (`my_version`, the property list's eVER):
// version in 7 bits (the low 3 at bit 19, the high 4 at bit 26), subversion in 4 bits at
// 15, bug-fix version in 4 bits at 11, stage in 2 bits at 9, build in 9 bits at 0.
constexpr A_u_long PF_VERSION(A_u_long vers, A_u_long subvers, A_u_long bugvers, A_u_long stage,
                              A_u_long build) {
    return ((vers >> 3) & 0xF) << 26 | (vers & 0x7) << 19 | (subvers & 0xF) << 15 |
           (bugvers & 0xF) << 11 | (stage & 0x3) << 9 | (build & 0x1FF);
}

// ---- Geometry and sound ----------------------------------------------------------

struct PF_SpecVersion {
    A_short major;
    A_short minor;
};

struct PF_Point {
    A_long h;
    A_long v;
};

struct PF_LRect {
    A_long left;
    A_long top;
    A_long right;
    A_long bottom;
};
using PF_Rect = PF_LRect;
using PF_UnionableRect = PF_Rect;

struct PF_RationalScale {
    A_long num;
    A_u_long den;
};

struct PF_Pixel {
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
};
using PF_UnionablePixel = PF_Pixel;

struct PF_SoundFormatInfo {
    PF_FpLong rateF;
    PF_SoundChannels num_channels;
    PF_SoundFormat format;
    PF_SoundSampleSize sample_size;
};

struct PF_SoundWorld {
    PF_SoundFormatInfo fi;
    A_long num_samples;
    void* dataP;
};

// ---- Pixel worlds -----------------------------------------------------------------

// A pixel world: a buffer of ARGB pixels, 4 channels of 8 bits, 16 bits (0 to 32768) or
// 32-bit float, with its geometry. As a layer parameter it also carries its default.
struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    PF_WorldFlags world_flags;
    PF_PixelPtr data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;  // where the buffer lies in layer coordinates (smart render)
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault;  // layer parameters: PF_LayerDefault_*
};
using PF_EffectWorld = PF_LayerDef;

// ---- Parameter definitions ---------------------------------------------------------

struct PF_SliderDef {
    PF_ParamValue value;
    A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_ParamValue valid_min;
    PF_ParamValue valid_max;
    PF_ParamValue slider_min;
    PF_ParamValue slider_max;
    PF_ParamValue dephault;
};

struct PF_FixedSliderDef {
    PF_Fixed value;
    A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_Fixed valid_min;
    PF_Fixed valid_max;
    PF_Fixed slider_min;
    PF_Fixed slider_max;
    PF_Fixed dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
};

struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;  // audio effects only
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    PF_FpShort dephault;
    A_short precision;  // decimal places shown
    PF_ValueDisplayFlags display_flags;
    PF_FSliderFlags fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    PF_FpShort exponent;
};

struct PF_AngleDef {
    PF_Fixed value;  // degrees
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
};

struct PF_CheckBoxDef {
    PF_ParamValue value;
    PF_Boolean dephault;
    A_char reserved;
    A_short reserved1;
    union {
        const A_char* nameptr;  // text beside the box
    } u;
};

struct PF_ColorDef {
    PF_UnionablePixel value;
    PF_UnionablePixel dephault;
};

struct PF_PointDef {
    PF_Fixed x_value;  // layer pixels
    PF_Fixed y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;  // percent of the layer's size
    PF_Fixed y_dephault;
};

struct PF_Point3DDef {
    PF_FpLong x_value;
    PF_FpLong y_value;
    PF_FpLong z_value;
    PF_FpLong x_dephault;
    PF_FpLong y_dephault;
    PF_FpLong z_dephault;
    A_char reserved[16];
};

struct PF_PopupDef {
    PF_ParamValue value;  // 1-based choice
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr;  // choices separated by '|'
    } u;
};

struct PF_ButtonDef {
    PF_ParamValue value;
    union {
        const A_char* namesptr;
    } u;
};

struct PF_PathDef {
    PF_PathID path_id;
    A_long reserved0;
    A_long dephault;
};

struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
};

union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_PathDef path_d;
    PF_ButtonDef button_d;
    PF_Point3DDef point3d_d;
};

struct PF_ParamDef {
    union {
        A_long id;  // the effect's own identifier of the parameter
        PF_ChangeFlags change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
};
using PF_ParamList = PF_ParamDef**;

// ---- Callback tables -----------------------------------------------------------------

// Through which the effect declares and reads its parameters.
struct PF_InteractCallbacks {
    PF_Err(PF_CALLBACK* checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index,
                                        A_long what_time, A_long time_step, A_u_long time_scale,
                                        PF_ParamDef* param);
    PF_Err(PF_CALLBACK* checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err(PF_CALLBACK* add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);
    PF_Err(PF_CALLBACK* abort)(PF_ProgPtr effect_ref);
    PF_Err(PF_CALLBACK* progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_CallbackSlot register_ui;
    PF_CallbackSlot checkout_layer_audio;
    PF_CallbackSlot checkin_layer_audio;
    PF_CallbackSlot get_audio_data;
    void* reserved_str[3];
    void* reserved[10];
};

struct PF_ANSICallbacks {
    A_FpLong(PF_CALLBACK* atan)(A_FpLong);
    A_FpLong(PF_CALLBACK* atan2)(A_FpLong y, A_FpLong x);
    A_FpLong(PF_CALLBACK* ceil)(A_FpLong);
    A_FpLong(PF_CALLBACK* cos)(A_FpLong);
    A_FpLong(PF_CALLBACK* exp)(A_FpLong);
    A_FpLong(PF_CALLBACK* fabs)(A_FpLong);
    A_FpLong(PF_CALLBACK* floor)(A_FpLong);
    A_FpLong(PF_CALLBACK* fmod)(A_FpLong x, A_FpLong y);
    A_FpLong(PF_CALLBACK* hypot)(A_FpLong x, A_FpLong y);
    A_FpLong(PF_CALLBACK* log)(A_FpLong);
    A_FpLong(PF_CALLBACK* log10)(A_FpLong);
    A_FpLong(PF_CALLBACK* pow)(A_FpLong x, A_FpLong y);
    A_FpLong(PF_CALLBACK* sin)(A_FpLong);
    A_FpLong(PF_CALLBACK* sqrt)(A_FpLong);
    A_FpLong(PF_CALLBACK* tan)(A_FpLong);
    int(PF_CALLBACK* sprintf)(A_char* dest, const A_char* format, ...);
    A_char*(PF_CALLBACK* strcpy)(A_char* dest, const A_char* src);
    A_FpLong(PF_CALLBACK* asin)(A_FpLong);
    A_FpLong(PF_CALLBACK* acos)(A_FpLong);
    A_long ansi_procs[1];
};

struct PF_ColorCallbacks {
    PF_CallbackSlot RGBtoHLS;
    PF_CallbackSlot HLStoRGB;
    PF_CallbackSlot RGBtoYIQ;
    PF_CallbackSlot YIQtoRGB;
    PF_CallbackSlot Luminance;
    PF_CallbackSlot Hue;
    PF_CallbackSlot Lightness;
    PF_CallbackSlot Saturation;
};

// The host's utility callbacks: the handle suite and the ANSI block are the ones we use.
struct PF_UtilCallbacks {
    PF_CallbackSlot begin_sampling;
    PF_CallbackSlot subpixel_sample;
    PF_CallbackSlot area_sample;
    void* get_batch_func_is_deprecated;
    PF_CallbackSlot end_sampling;
    PF_CallbackSlot composite_rect;
    PF_CallbackSlot blend;
    PF_CallbackSlot convolve;
    PF_CallbackSlot copy;
    PF_CallbackSlot fill;
    PF_CallbackSlot gaussian_kernel;
    PF_CallbackSlot iterate;
    PF_CallbackSlot premultiply;
    PF_CallbackSlot premultiply_color;
    PF_CallbackSlot new_world;
    PF_CallbackSlot dispose_world;
    PF_CallbackSlot iterate_origin;
    PF_CallbackSlot iterate_lut;
    PF_CallbackSlot transfer_rect;
    PF_CallbackSlot transform_world;
    PF_Handle(PF_CALLBACK* host_new_handle)(A_u_longlong size);
    void*(PF_CALLBACK* host_lock_handle)(PF_Handle handle);
    void(PF_CALLBACK* host_unlock_handle)(PF_Handle handle);
    void(PF_CALLBACK* host_dispose_handle)(PF_Handle handle);
    PF_CallbackSlot get_callback_addr;
    PF_CallbackSlot app;
    PF_ANSICallbacks ansi;
    PF_ColorCallbacks colorCB;
    PF_CallbackSlot get_platform_data;
    A_u_longlong(PF_CALLBACK* host_get_handle_size)(PF_Handle handle);
    PF_CallbackSlot iterate_origin_non_clip_src;
    PF_CallbackSlot iterate_generic;
    PF_Err(PF_CALLBACK* host_resize_handle)(A_u_longlong new_size, PF_Handle* handle);
    PF_CallbackSlot subpixel_sample16;
    PF_CallbackSlot area_sample16;
    PF_CallbackSlot fill16;
    PF_CallbackSlot premultiply_color16;
    PF_CallbackSlot iterate16;
    PF_CallbackSlot iterate_origin16;
    PF_CallbackSlot iterate_origin_non_clip_src16;
    PF_CallbackSlot get_pixel_data8;
    PF_CallbackSlot get_pixel_data16;
    A_long reserved[1];
};

// ---- Command records -----------------------------------------------------------------

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_Quality quality;
    PF_SpecVersion version;  // of the host's interface
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width;  // full-resolution size of the source layer
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    PF_SoundWorld src_snd;
    void* pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
};

struct PF_OutData {
    A_u_long my_version;  // the host's packed version of the effect
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    PF_SoundWorld dest_snd;
    PF_OutFlags2 out_flags2;
};

// ---- Smart render -------------------------------------------------------------------

// What the host asks an effect to produce, and what the effect asks of its inputs.
struct PF_RenderRequest {
    PF_LRect rect;
    PF_Field field;
    PF_ChannelMask channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
};

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
};

using PF_DeletePreRenderDataFunc = void(PF_CALLBACK*)(void* pre_render_data);

struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    PF_RenderOutputFlags flags;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    PF_Boolean solid;
    PF_Boolean reservedB[3];
    A_long ref_width;
    A_long ref_height;
    A_long reserved[6];
};

struct PF_PreRenderCallbacks {
    PF_Err(PF_CALLBACK* checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index,
                                        A_long checkout_idL, const PF_RenderRequest* req,
                                        A_long what_time, A_long time_step, A_u_long time_scale,
                                        PF_CheckoutResult* checkout_result);
    PF_Err(PF_CALLBACK* GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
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
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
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

#pragma pack(pop)

// The exported entry point every host command arrives through.
extern "C" {
typedef PF_Err(PF_CALLBACK* PF_PluginMainFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                               PF_ParamList params, PF_LayerDef* output,
                                               void* extra);
}
