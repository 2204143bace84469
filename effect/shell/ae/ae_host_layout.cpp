// The host's records as its published SDK lays them out, pinned per architecture.
//
// Every size, field offset and constant value of ae_host.h is compared here with the
// number the host's published SDK headers give, compiled with the SDK's own configuration
// by the 64-bit and the 32-bit mingw-w64 compilers (the SDKs of After Effects 23.4, effect
// interface 13.28, and 17.1, interface 13.20, give the same numbers; the 32-bit numbers
// are those headers compiled for x86). The host allocates these records and calls
// through these tables: a field that drifts breaks the build of its architecture here,
// since our own host, which includes the same header, can never notice.
//
// AE_HOST_SIZE(T, x64, x86) and AE_HOST_FIELD(T, field, x64, x86) give the 64-bit and the
// 32-bit number; the native 64-bit build lays these records out as 64-bit Windows does.
#include <cstddef>

#include "effect/shell/ae/ae_host.h"

#if defined(_WIN64) || (!defined(_WIN32) && defined(__x86_64__))
// The 64-bit column is chosen for 64-bit Windows and for any other x86-64 target. A non-Windows
// 64-bit build must therefore reproduce the 64-bit Windows numbers exactly or stop here. The
// aliases in ae_host.h use fixed-width integers rather than long, which keeps that possible.
#define AE_HOST_PICK(x64, x86) (x64)
#elif defined(_WIN32) && defined(__i386__)
// 32-bit numbers are pinned only for Windows. Any other target, 32-bit x86 outside Windows
// included, falls through to the #error, so a build that compiles this file cannot pass without
// the checks.
#define AE_HOST_PICK(x64, x86) (x86)
#else
#error "the host's published layout is known for x86-64 and 32-bit x86 Windows only"
#endif

// Only the selected column reaches the compiler. A wrong 32-bit number goes unnoticed by the
// 64-bit build and the other way round, so a layout change has to be checked by building both.
// Each check is a namespace-scope static_assert that emits no code, and its message names the type
// that drifted.
#define AE_HOST_SIZE(T, x64, x86) static_assert(sizeof(T) == AE_HOST_PICK(x64, x86), "sizeof " #T)
// The field argument may be a member path such as u.nameptr or uu.id, so a field inside an unnamed
// union is pinned at its place in the enclosing record.
#define AE_HOST_FIELD(T, field, x64, x86) \
    static_assert(offsetof(T, field) == AE_HOST_PICK(x64, x86), "offset of " #T "." #field)
// Constants take a single value: selectors, error codes, flags and lengths do not depend on the
// architecture.
#define AE_HOST_VALUE(name, value) static_assert((name) == (value), "value of " #name)

// Scalar types.
AE_HOST_SIZE(A_long, 4, 4);
AE_HOST_SIZE(A_u_long, 4, 4);
AE_HOST_SIZE(A_short, 2, 2);
AE_HOST_SIZE(A_u_short, 2, 2);
AE_HOST_SIZE(A_char, 1, 1);
AE_HOST_SIZE(A_u_char, 1, 1);
AE_HOST_SIZE(A_FpLong, 8, 8);
AE_HOST_SIZE(A_FpShort, 4, 4);
AE_HOST_SIZE(A_u_longlong, 8, 8);
AE_HOST_SIZE(PF_Boolean, 1, 1);
AE_HOST_SIZE(PF_Err, 4, 4);
AE_HOST_SIZE(PF_Fixed, 4, 4);
AE_HOST_SIZE(PF_UFixed, 4, 4);
// Handles and the opaque pointers follow the pointer size, 8 or 4 bytes. That is what makes most
// offsets below differ between the two columns.
AE_HOST_SIZE(PF_Handle, 8, 4);
AE_HOST_SIZE(PF_ProgPtr, 8, 4);
AE_HOST_SIZE(PF_PixelPtr, 8, 4);
AE_HOST_SIZE(PF_ParamIndex, 4, 4);
AE_HOST_SIZE(PF_ParamValue, 4, 4);
AE_HOST_SIZE(PF_ParamType, 4, 4);
AE_HOST_SIZE(PF_ParamFlags, 4, 4);
AE_HOST_SIZE(PF_ParamUIFlags, 4, 4);
AE_HOST_SIZE(PF_ChangeFlags, 4, 4);
AE_HOST_SIZE(PF_Quality, 4, 4);
AE_HOST_SIZE(PF_Field, 4, 4);
AE_HOST_SIZE(PF_InFlags, 4, 4);
AE_HOST_SIZE(PF_OutFlags, 4, 4);
AE_HOST_SIZE(PF_OutFlags2, 4, 4);
AE_HOST_SIZE(PF_WorldFlags, 4, 4);
// The display and render-output flags are 2 bytes. A 4-byte alias would shift every later field in
// PF_FixedSliderDef, PF_FloatSliderDef and PF_PreRenderOutput.
AE_HOST_SIZE(PF_ValueDisplayFlags, 2, 2);
AE_HOST_SIZE(PF_FSliderFlags, 4, 4);
AE_HOST_SIZE(PF_RenderOutputFlags, 2, 2);
AE_HOST_SIZE(PF_ChannelMask, 4, 4);
AE_HOST_SIZE(PF_GPU_Framework, 4, 4);
AE_HOST_SIZE(PF_SoundFormat, 2, 2);
AE_HOST_SIZE(PF_SoundChannels, 2, 2);
AE_HOST_SIZE(PF_SoundSampleSize, 2, 2);
AE_HOST_SIZE(PF_PathID, 4, 4);
AE_HOST_SIZE(PF_ArbitraryH, 8, 4);
AE_HOST_SIZE(PF_Cmd, 4, 4);
// PF_EffectWorld is an alias of PF_LayerDef, so both lines check one size; the fields are pinned
// further down.
AE_HOST_SIZE(PF_LayerDef, 120, 84);
AE_HOST_SIZE(PF_EffectWorld, 120, 84);
AE_HOST_SIZE(PF_Rect, 16, 16);
AE_HOST_SIZE(PF_UnionableRect, 16, 16);
AE_HOST_SIZE(PF_UnionablePixel, 4, 4);

// PF_InData.version is this 4-byte pair, which keeps serial_num at 200 and 104.
AE_HOST_SIZE(PF_SpecVersion, 4, 4);
AE_HOST_FIELD(PF_SpecVersion, major, 0, 0);
AE_HOST_FIELD(PF_SpecVersion, minor, 2, 2);

AE_HOST_SIZE(PF_Point, 8, 8);
AE_HOST_FIELD(PF_Point, h, 0, 0);
AE_HOST_FIELD(PF_Point, v, 4, 4);

AE_HOST_SIZE(PF_LRect, 16, 16);
AE_HOST_FIELD(PF_LRect, left, 0, 0);
AE_HOST_FIELD(PF_LRect, top, 4, 4);
AE_HOST_FIELD(PF_LRect, right, 8, 8);
AE_HOST_FIELD(PF_LRect, bottom, 12, 12);

AE_HOST_SIZE(PF_RationalScale, 8, 8);
AE_HOST_FIELD(PF_RationalScale, num, 0, 0);
AE_HOST_FIELD(PF_RationalScale, den, 4, 4);

AE_HOST_SIZE(PF_Pixel, 4, 4);
AE_HOST_FIELD(PF_Pixel, alpha, 0, 0);
AE_HOST_FIELD(PF_Pixel, red, 1, 1);
AE_HOST_FIELD(PF_Pixel, green, 2, 2);
AE_HOST_FIELD(PF_Pixel, blue, 3, 3);

// A double at 0 and three shorts at 8, 10 and 12 end at 14, and the record pads to 16 on both.
AE_HOST_SIZE(PF_SoundFormatInfo, 16, 16);
AE_HOST_FIELD(PF_SoundFormatInfo, rateF, 0, 0);
AE_HOST_FIELD(PF_SoundFormatInfo, num_channels, 8, 8);
AE_HOST_FIELD(PF_SoundFormatInfo, format, 10, 10);
AE_HOST_FIELD(PF_SoundFormatInfo, sample_size, 12, 12);

// On 64-bit the pointer pads from 20 to 24 and the record ends at 32. On 32-bit it follows
// num_samples at 20 and the record ends at 24.
AE_HOST_SIZE(PF_SoundWorld, 32, 24);
AE_HOST_FIELD(PF_SoundWorld, fi, 0, 0);
AE_HOST_FIELD(PF_SoundWorld, num_samples, 16, 16);
AE_HOST_FIELD(PF_SoundWorld, dataP, 24, 20);

// On 64-bit each pointer forces padding: data lands at 24 rather than 20 after world_flags, and
// platform_ref at 64 rather than 60 after the 16-byte extent_hint at 44. On 32-bit nothing pads,
// so 21 four-byte units pack to 84.
AE_HOST_SIZE(PF_LayerDef, 120, 84);
AE_HOST_FIELD(PF_LayerDef, reserved0, 0, 0);
AE_HOST_FIELD(PF_LayerDef, reserved1, 8, 4);
AE_HOST_FIELD(PF_LayerDef, world_flags, 16, 8);
AE_HOST_FIELD(PF_LayerDef, data, 24, 12);
AE_HOST_FIELD(PF_LayerDef, rowbytes, 32, 16);
AE_HOST_FIELD(PF_LayerDef, width, 36, 20);
AE_HOST_FIELD(PF_LayerDef, height, 40, 24);
AE_HOST_FIELD(PF_LayerDef, extent_hint, 44, 28);
AE_HOST_FIELD(PF_LayerDef, platform_ref, 64, 44);
AE_HOST_FIELD(PF_LayerDef, reserved_long1, 72, 48);
// reserved_long4 is declared as a pointer. On 64-bit it therefore pads from 76 to 80 after
// reserved_long1 at 72.
AE_HOST_FIELD(PF_LayerDef, reserved_long4, 80, 52);
AE_HOST_FIELD(PF_LayerDef, pix_aspect_ratio, 88, 56);
AE_HOST_FIELD(PF_LayerDef, reserved_long2, 96, 64);
AE_HOST_FIELD(PF_LayerDef, origin_x, 104, 68);
AE_HOST_FIELD(PF_LayerDef, origin_y, 108, 72);
AE_HOST_FIELD(PF_LayerDef, reserved_long3, 112, 76);
AE_HOST_FIELD(PF_LayerDef, dephault, 116, 80);

// No pointers, only 4-byte and char fields, so both columns agree. value_str and value_desc take
// 32 bytes each (31 characters plus terminator), from 4 to 68.
AE_HOST_SIZE(PF_SliderDef, 88, 88);
AE_HOST_FIELD(PF_SliderDef, value, 0, 0);
AE_HOST_FIELD(PF_SliderDef, value_str, 4, 4);
AE_HOST_FIELD(PF_SliderDef, value_desc, 36, 36);
AE_HOST_FIELD(PF_SliderDef, valid_min, 68, 68);
AE_HOST_FIELD(PF_SliderDef, valid_max, 72, 72);
AE_HOST_FIELD(PF_SliderDef, slider_min, 76, 76);
AE_HOST_FIELD(PF_SliderDef, slider_max, 80, 80);
AE_HOST_FIELD(PF_SliderDef, dephault, 84, 84);

// The two shorts after dephault end exactly at 92. That is a multiple of the record's 4-byte
// alignment, so there is no tail padding.
AE_HOST_SIZE(PF_FixedSliderDef, 92, 92);
AE_HOST_FIELD(PF_FixedSliderDef, value, 0, 0);
AE_HOST_FIELD(PF_FixedSliderDef, value_str, 4, 4);
AE_HOST_FIELD(PF_FixedSliderDef, value_desc, 36, 36);
AE_HOST_FIELD(PF_FixedSliderDef, valid_min, 68, 68);
AE_HOST_FIELD(PF_FixedSliderDef, valid_max, 72, 72);
AE_HOST_FIELD(PF_FixedSliderDef, slider_min, 76, 76);
AE_HOST_FIELD(PF_FixedSliderDef, slider_max, 80, 80);
AE_HOST_FIELD(PF_FixedSliderDef, dephault, 84, 84);
AE_HOST_FIELD(PF_FixedSliderDef, precision, 88, 88);
AE_HOST_FIELD(PF_FixedSliderDef, display_flags, 90, 90);

// phase is a double, so both columns start value_desc at 16. useExponent is a single char at 80,
// exponent pads to 84, and the record ends at 88 with no tail padding.
AE_HOST_SIZE(PF_FloatSliderDef, 88, 88);
AE_HOST_FIELD(PF_FloatSliderDef, value, 0, 0);
AE_HOST_FIELD(PF_FloatSliderDef, phase, 8, 8);
AE_HOST_FIELD(PF_FloatSliderDef, value_desc, 16, 16);
AE_HOST_FIELD(PF_FloatSliderDef, valid_min, 48, 48);
AE_HOST_FIELD(PF_FloatSliderDef, valid_max, 52, 52);
AE_HOST_FIELD(PF_FloatSliderDef, slider_min, 56, 56);
AE_HOST_FIELD(PF_FloatSliderDef, slider_max, 60, 60);
AE_HOST_FIELD(PF_FloatSliderDef, dephault, 64, 64);
AE_HOST_FIELD(PF_FloatSliderDef, precision, 68, 68);
AE_HOST_FIELD(PF_FloatSliderDef, display_flags, 70, 70);
AE_HOST_FIELD(PF_FloatSliderDef, fs_flags, 72, 72);
AE_HOST_FIELD(PF_FloatSliderDef, curve_tolerance, 76, 76);
AE_HOST_FIELD(PF_FloatSliderDef, useExponent, 80, 80);
AE_HOST_FIELD(PF_FloatSliderDef, exponent, 84, 84);

AE_HOST_SIZE(PF_AngleDef, 16, 16);
AE_HOST_FIELD(PF_AngleDef, value, 0, 0);
AE_HOST_FIELD(PF_AngleDef, dephault, 4, 4);
AE_HOST_FIELD(PF_AngleDef, valid_min, 8, 8);
AE_HOST_FIELD(PF_AngleDef, valid_max, 12, 12);

// dephault, reserved and reserved1 fill bytes 4 to 8, so the name pointer sits at 8 on both. Only
// the size differs: 8 + 8 = 16 against 8 + 4 = 12.
AE_HOST_SIZE(PF_CheckBoxDef, 16, 12);
AE_HOST_FIELD(PF_CheckBoxDef, value, 0, 0);
AE_HOST_FIELD(PF_CheckBoxDef, dephault, 4, 4);
AE_HOST_FIELD(PF_CheckBoxDef, reserved, 5, 5);
AE_HOST_FIELD(PF_CheckBoxDef, reserved1, 6, 6);
AE_HOST_FIELD(PF_CheckBoxDef, u.nameptr, 8, 8);

AE_HOST_SIZE(PF_ColorDef, 8, 8);
AE_HOST_FIELD(PF_ColorDef, value, 0, 0);
AE_HOST_FIELD(PF_ColorDef, dephault, 4, 4);

AE_HOST_SIZE(PF_PointDef, 20, 20);
AE_HOST_FIELD(PF_PointDef, x_value, 0, 0);
AE_HOST_FIELD(PF_PointDef, y_value, 4, 4);
AE_HOST_FIELD(PF_PointDef, reserved, 8, 8);
AE_HOST_FIELD(PF_PointDef, restrict_bounds, 11, 11);
AE_HOST_FIELD(PF_PointDef, x_dephault, 12, 12);
AE_HOST_FIELD(PF_PointDef, y_dephault, 16, 16);

AE_HOST_SIZE(PF_Point3DDef, 64, 64);
AE_HOST_FIELD(PF_Point3DDef, x_value, 0, 0);
AE_HOST_FIELD(PF_Point3DDef, y_value, 8, 8);
AE_HOST_FIELD(PF_Point3DDef, z_value, 16, 16);
AE_HOST_FIELD(PF_Point3DDef, x_dephault, 24, 24);
AE_HOST_FIELD(PF_Point3DDef, y_dephault, 32, 32);
AE_HOST_FIELD(PF_Point3DDef, z_dephault, 40, 40);
// The reserved array starts at 48, after six doubles, and its 16 bytes end at 64 on both.
AE_HOST_FIELD(PF_Point3DDef, reserved, 48, 48);

AE_HOST_SIZE(PF_PopupDef, 16, 12);
AE_HOST_FIELD(PF_PopupDef, value, 0, 0);
AE_HOST_FIELD(PF_PopupDef, num_choices, 4, 4);
AE_HOST_FIELD(PF_PopupDef, dephault, 6, 6);
AE_HOST_FIELD(PF_PopupDef, u.namesptr, 8, 8);

// Nothing fills the gap after value. The 64-bit pointer pads from 4 to 8; the 32-bit one sits at
// 4.
AE_HOST_SIZE(PF_ButtonDef, 16, 8);
AE_HOST_FIELD(PF_ButtonDef, value, 0, 0);
AE_HOST_FIELD(PF_ButtonDef, u.namesptr, 8, 4);

AE_HOST_SIZE(PF_PathDef, 12, 12);
AE_HOST_FIELD(PF_PathDef, path_id, 0, 0);
AE_HOST_FIELD(PF_PathDef, reserved0, 4, 4);
AE_HOST_FIELD(PF_PathDef, dephault, 8, 8);

// The two shorts end at 4. On 64-bit the first handle pads to 8, and three 8-byte pointers give
// 32; on 32-bit the size is 4 + 3 × 4 = 16.
AE_HOST_SIZE(PF_ArbitraryDef, 32, 16);
AE_HOST_FIELD(PF_ArbitraryDef, id, 0, 0);
AE_HOST_FIELD(PF_ArbitraryDef, pad, 2, 2);
AE_HOST_FIELD(PF_ArbitraryDef, dephault, 8, 4);
AE_HOST_FIELD(PF_ArbitraryDef, value, 16, 8);
AE_HOST_FIELD(PF_ArbitraryDef, refconPV, 24, 12);

// Every member starts at 0, and the size is the largest member rounded up to the union's
// alignment. On 64-bit that is PF_LayerDef's 120. On 32-bit it is PF_FixedSliderDef's 92 rounded
// up to 96, since the double members make the union 8-aligned there.
AE_HOST_SIZE(PF_ParamDefUnion, 120, 96);
AE_HOST_FIELD(PF_ParamDefUnion, ld, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, sd, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, fd, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, ad, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, bd, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, cd, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, td, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, pd, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, fs_d, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, arb_d, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, path_d, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, button_d, 0, 0);
AE_HOST_FIELD(PF_ParamDefUnion, point3d_d, 0, 0);

// The header before u takes 56 bytes on both: 4 + 4 + 2 + 2 + 4 + 32 + 4 + 4. The size is 56 plus
// the union, giving 176 and 152.
AE_HOST_SIZE(PF_ParamDef, 176, 152);
AE_HOST_FIELD(PF_ParamDef, uu.id, 0, 0);
AE_HOST_FIELD(PF_ParamDef, uu.change_flags, 0, 0);
AE_HOST_FIELD(PF_ParamDef, ui_flags, 4, 4);
AE_HOST_FIELD(PF_ParamDef, ui_width, 8, 8);
AE_HOST_FIELD(PF_ParamDef, ui_height, 10, 10);
AE_HOST_FIELD(PF_ParamDef, param_type, 12, 12);
AE_HOST_FIELD(PF_ParamDef, name, 16, 16);
AE_HOST_FIELD(PF_ParamDef, flags, 48, 48);
AE_HOST_FIELD(PF_ParamDef, unused, 52, 52);
AE_HOST_FIELD(PF_ParamDef, u, 56, 56);

// Five typed callbacks, four slots, three reserved_str pointers and ten reserved pointers make 22
// pointers: 176 bytes on 64-bit and 88 on 32-bit.
AE_HOST_SIZE(PF_InteractCallbacks, 176, 88);
AE_HOST_FIELD(PF_InteractCallbacks, checkout_param, 0, 0);
AE_HOST_FIELD(PF_InteractCallbacks, checkin_param, 8, 4);
AE_HOST_FIELD(PF_InteractCallbacks, add_param, 16, 8);
AE_HOST_FIELD(PF_InteractCallbacks, abort, 24, 12);
AE_HOST_FIELD(PF_InteractCallbacks, progress, 32, 16);
AE_HOST_FIELD(PF_InteractCallbacks, register_ui, 40, 20);
AE_HOST_FIELD(PF_InteractCallbacks, checkout_layer_audio, 48, 24);
AE_HOST_FIELD(PF_InteractCallbacks, checkin_layer_audio, 56, 28);
AE_HOST_FIELD(PF_InteractCallbacks, get_audio_data, 64, 32);
AE_HOST_FIELD(PF_InteractCallbacks, reserved_str, 72, 36);
AE_HOST_FIELD(PF_InteractCallbacks, reserved, 96, 48);

// Nineteen pointers end at 152 and 76, and the 4-byte ansi_procs follows. The 64-bit record then
// pads from 156 to 160.
AE_HOST_SIZE(PF_ANSICallbacks, 160, 80);
AE_HOST_FIELD(PF_ANSICallbacks, atan, 0, 0);
AE_HOST_FIELD(PF_ANSICallbacks, atan2, 8, 4);
AE_HOST_FIELD(PF_ANSICallbacks, ceil, 16, 8);
AE_HOST_FIELD(PF_ANSICallbacks, cos, 24, 12);
AE_HOST_FIELD(PF_ANSICallbacks, exp, 32, 16);
AE_HOST_FIELD(PF_ANSICallbacks, fabs, 40, 20);
AE_HOST_FIELD(PF_ANSICallbacks, floor, 48, 24);
AE_HOST_FIELD(PF_ANSICallbacks, fmod, 56, 28);
AE_HOST_FIELD(PF_ANSICallbacks, hypot, 64, 32);
AE_HOST_FIELD(PF_ANSICallbacks, log, 72, 36);
AE_HOST_FIELD(PF_ANSICallbacks, log10, 80, 40);
AE_HOST_FIELD(PF_ANSICallbacks, pow, 88, 44);
AE_HOST_FIELD(PF_ANSICallbacks, sin, 96, 48);
AE_HOST_FIELD(PF_ANSICallbacks, sqrt, 104, 52);
AE_HOST_FIELD(PF_ANSICallbacks, tan, 112, 56);
AE_HOST_FIELD(PF_ANSICallbacks, sprintf, 120, 60);
AE_HOST_FIELD(PF_ANSICallbacks, strcpy, 128, 64);
AE_HOST_FIELD(PF_ANSICallbacks, asin, 136, 68);
AE_HOST_FIELD(PF_ANSICallbacks, acos, 144, 72);
AE_HOST_FIELD(PF_ANSICallbacks, ansi_procs, 152, 76);

AE_HOST_SIZE(PF_ColorCallbacks, 64, 32);
AE_HOST_FIELD(PF_ColorCallbacks, RGBtoHLS, 0, 0);
AE_HOST_FIELD(PF_ColorCallbacks, HLStoRGB, 8, 4);
AE_HOST_FIELD(PF_ColorCallbacks, RGBtoYIQ, 16, 8);
AE_HOST_FIELD(PF_ColorCallbacks, YIQtoRGB, 24, 12);
AE_HOST_FIELD(PF_ColorCallbacks, Luminance, 32, 16);
AE_HOST_FIELD(PF_ColorCallbacks, Hue, 40, 20);
AE_HOST_FIELD(PF_ColorCallbacks, Lightness, 48, 24);
AE_HOST_FIELD(PF_ColorCallbacks, Saturation, 56, 28);

// The embedded tables set the later offsets. Twenty-six slots put ansi at 208 and 104; its 160 and
// 80 bytes put colorCB at 368 and 184; its 64 and 32 bytes put get_platform_data at 432 and 216.
AE_HOST_SIZE(PF_UtilCallbacks, 552, 276);
AE_HOST_FIELD(PF_UtilCallbacks, begin_sampling, 0, 0);
AE_HOST_FIELD(PF_UtilCallbacks, subpixel_sample, 8, 4);
AE_HOST_FIELD(PF_UtilCallbacks, area_sample, 16, 8);
// get_batch_func_is_deprecated is a plain void*, the same size as a slot, so it still takes the
// fourth position at 24 and 12.
AE_HOST_FIELD(PF_UtilCallbacks, get_batch_func_is_deprecated, 24, 12);
AE_HOST_FIELD(PF_UtilCallbacks, end_sampling, 32, 16);
AE_HOST_FIELD(PF_UtilCallbacks, composite_rect, 40, 20);
AE_HOST_FIELD(PF_UtilCallbacks, blend, 48, 24);
AE_HOST_FIELD(PF_UtilCallbacks, convolve, 56, 28);
AE_HOST_FIELD(PF_UtilCallbacks, copy, 64, 32);
AE_HOST_FIELD(PF_UtilCallbacks, fill, 72, 36);
AE_HOST_FIELD(PF_UtilCallbacks, gaussian_kernel, 80, 40);
AE_HOST_FIELD(PF_UtilCallbacks, iterate, 88, 44);
AE_HOST_FIELD(PF_UtilCallbacks, premultiply, 96, 48);
AE_HOST_FIELD(PF_UtilCallbacks, premultiply_color, 104, 52);
AE_HOST_FIELD(PF_UtilCallbacks, new_world, 112, 56);
AE_HOST_FIELD(PF_UtilCallbacks, dispose_world, 120, 60);
AE_HOST_FIELD(PF_UtilCallbacks, iterate_origin, 128, 64);
AE_HOST_FIELD(PF_UtilCallbacks, iterate_lut, 136, 68);
AE_HOST_FIELD(PF_UtilCallbacks, transfer_rect, 144, 72);
AE_HOST_FIELD(PF_UtilCallbacks, transform_world, 152, 76);
AE_HOST_FIELD(PF_UtilCallbacks, host_new_handle, 160, 80);
AE_HOST_FIELD(PF_UtilCallbacks, host_lock_handle, 168, 84);
AE_HOST_FIELD(PF_UtilCallbacks, host_unlock_handle, 176, 88);
AE_HOST_FIELD(PF_UtilCallbacks, host_dispose_handle, 184, 92);
AE_HOST_FIELD(PF_UtilCallbacks, get_callback_addr, 192, 96);
AE_HOST_FIELD(PF_UtilCallbacks, app, 200, 100);
AE_HOST_FIELD(PF_UtilCallbacks, ansi, 208, 104);
AE_HOST_FIELD(PF_UtilCallbacks, colorCB, 368, 184);
AE_HOST_FIELD(PF_UtilCallbacks, get_platform_data, 432, 216);
AE_HOST_FIELD(PF_UtilCallbacks, host_get_handle_size, 440, 220);
AE_HOST_FIELD(PF_UtilCallbacks, iterate_origin_non_clip_src, 448, 224);
AE_HOST_FIELD(PF_UtilCallbacks, iterate_generic, 456, 228);
AE_HOST_FIELD(PF_UtilCallbacks, host_resize_handle, 464, 232);
AE_HOST_FIELD(PF_UtilCallbacks, subpixel_sample16, 472, 236);
AE_HOST_FIELD(PF_UtilCallbacks, area_sample16, 480, 240);
AE_HOST_FIELD(PF_UtilCallbacks, fill16, 488, 244);
AE_HOST_FIELD(PF_UtilCallbacks, premultiply_color16, 496, 248);
AE_HOST_FIELD(PF_UtilCallbacks, iterate16, 504, 252);
AE_HOST_FIELD(PF_UtilCallbacks, iterate_origin16, 512, 256);
AE_HOST_FIELD(PF_UtilCallbacks, iterate_origin_non_clip_src16, 520, 260);
AE_HOST_FIELD(PF_UtilCallbacks, get_pixel_data8, 528, 264);
AE_HOST_FIELD(PF_UtilCallbacks, get_pixel_data16, 536, 268);
// Fourteen pointers from 432 and 216 end at 544 and 272. The 4-byte reserved array then ends at
// 548, padded to 552 on 64-bit, and at 276 on 32-bit.
AE_HOST_FIELD(PF_UtilCallbacks, reserved, 544, 272);

// inter is embedded whole, so utils lands right after its 176 and 88 bytes. Adding or dropping a
// slot in PF_InteractCallbacks moves every field below.
AE_HOST_SIZE(PF_InData, 408, 280);
AE_HOST_FIELD(PF_InData, inter, 0, 0);
AE_HOST_FIELD(PF_InData, utils, 176, 88);
AE_HOST_FIELD(PF_InData, effect_ref, 184, 92);
AE_HOST_FIELD(PF_InData, quality, 192, 96);
AE_HOST_FIELD(PF_InData, version, 196, 100);
AE_HOST_FIELD(PF_InData, serial_num, 200, 104);
AE_HOST_FIELD(PF_InData, appl_id, 204, 108);
AE_HOST_FIELD(PF_InData, num_params, 208, 112);
AE_HOST_FIELD(PF_InData, reserved, 212, 116);
AE_HOST_FIELD(PF_InData, what_cpu, 216, 120);
AE_HOST_FIELD(PF_InData, what_fpu, 220, 124);
AE_HOST_FIELD(PF_InData, current_time, 224, 128);
AE_HOST_FIELD(PF_InData, time_step, 228, 132);
AE_HOST_FIELD(PF_InData, total_time, 232, 136);
AE_HOST_FIELD(PF_InData, local_time_step, 236, 140);
AE_HOST_FIELD(PF_InData, time_scale, 240, 144);
AE_HOST_FIELD(PF_InData, field, 244, 148);
AE_HOST_FIELD(PF_InData, shutter_angle, 248, 152);
AE_HOST_FIELD(PF_InData, width, 252, 156);
AE_HOST_FIELD(PF_InData, height, 256, 160);
AE_HOST_FIELD(PF_InData, extent_hint, 260, 164);
AE_HOST_FIELD(PF_InData, output_origin_x, 276, 180);
AE_HOST_FIELD(PF_InData, output_origin_y, 280, 184);
AE_HOST_FIELD(PF_InData, downsample_x, 284, 188);
AE_HOST_FIELD(PF_InData, downsample_y, 292, 196);
AE_HOST_FIELD(PF_InData, pixel_aspect_ratio, 300, 204);
AE_HOST_FIELD(PF_InData, in_flags, 308, 212);
// in_flags ends at 312, which is already 8-aligned, so the three handles follow on 64-bit without
// padding.
AE_HOST_FIELD(PF_InData, global_data, 312, 216);
AE_HOST_FIELD(PF_InData, sequence_data, 320, 220);
AE_HOST_FIELD(PF_InData, frame_data, 328, 224);
AE_HOST_FIELD(PF_InData, start_sampL, 336, 228);
AE_HOST_FIELD(PF_InData, dur_sampL, 340, 232);
AE_HOST_FIELD(PF_InData, total_sampL, 344, 236);
// On 64-bit total_sampL ends at 348 and the sound world pads to 352. On 32-bit it ends at 240,
// which needs no padding.
AE_HOST_FIELD(PF_InData, src_snd, 352, 240);
AE_HOST_FIELD(PF_InData, pica_basicP, 384, 264);
AE_HOST_FIELD(PF_InData, pre_effect_source_origin_x, 392, 268);
AE_HOST_FIELD(PF_InData, pre_effect_source_origin_y, 396, 272);
// shutter_phase ends at 404 and 280. The 64-bit record pads to 408 for its 8-byte members.
AE_HOST_FIELD(PF_InData, shutter_phase, 400, 276);

// The 32-byte name starting at 4 ends at 36, so on 64-bit each handle pads: global_data to 40,
// sequence_data from 52 to 56, and frame_data from 68 to 72.
AE_HOST_SIZE(PF_OutData, 408, 376);
AE_HOST_FIELD(PF_OutData, my_version, 0, 0);
AE_HOST_FIELD(PF_OutData, name, 4, 4);
AE_HOST_FIELD(PF_OutData, global_data, 40, 36);
AE_HOST_FIELD(PF_OutData, num_params, 48, 40);
AE_HOST_FIELD(PF_OutData, sequence_data, 56, 44);
AE_HOST_FIELD(PF_OutData, flat_sdata_size, 64, 48);
AE_HOST_FIELD(PF_OutData, frame_data, 72, 52);
AE_HOST_FIELD(PF_OutData, width, 80, 56);
AE_HOST_FIELD(PF_OutData, height, 84, 60);
AE_HOST_FIELD(PF_OutData, origin, 88, 64);
AE_HOST_FIELD(PF_OutData, out_flags, 96, 72);
AE_HOST_FIELD(PF_OutData, return_msg, 100, 76);
AE_HOST_FIELD(PF_OutData, start_sampL, 356, 332);
AE_HOST_FIELD(PF_OutData, dur_sampL, 360, 336);
// return_msg's 256 bytes end at 356 and 332, and dur_sampL ends at 364 and 340. The sound world
// then pads to 368 and 344, which shows it is 8-aligned on 32-bit as well.
AE_HOST_FIELD(PF_OutData, dest_snd, 368, 344);
// out_flags2 ends at 404 and 372. Both records pad to a multiple of 8, giving 408 and 376.
AE_HOST_FIELD(PF_OutData, out_flags2, 400, 368);

// No pointers, so 44 on both: a 16-byte rect, two 4-byte fields, a flag with three unused bytes,
// and four reserved longs from 28.
AE_HOST_SIZE(PF_RenderRequest, 44, 44);
AE_HOST_FIELD(PF_RenderRequest, rect, 0, 0);
AE_HOST_FIELD(PF_RenderRequest, field, 16, 16);
AE_HOST_FIELD(PF_RenderRequest, channel_mask, 20, 20);
AE_HOST_FIELD(PF_RenderRequest, preserve_rgb_of_zero_alpha, 24, 24);
AE_HOST_FIELD(PF_RenderRequest, unused, 25, 25);
AE_HOST_FIELD(PF_RenderRequest, reserved, 28, 28);

// bitdepth ends at 46, so gpu_data pads to 48 on both. After it, what_gpu sits at 56 or 52
// depending on the pointer size.
AE_HOST_SIZE(PF_PreRenderInput, 64, 60);
AE_HOST_FIELD(PF_PreRenderInput, output_request, 0, 0);
AE_HOST_FIELD(PF_PreRenderInput, bitdepth, 44, 44);
AE_HOST_FIELD(PF_PreRenderInput, gpu_data, 48, 48);
AE_HOST_FIELD(PF_PreRenderInput, what_gpu, 56, 52);
AE_HOST_FIELD(PF_PreRenderInput, device_index, 60, 56);

// solid, reserved and the 2-byte flags fill bytes 32 to 36. On 64-bit pre_render_data then pads
// from 36 to 40.
AE_HOST_SIZE(PF_PreRenderOutput, 56, 44);
AE_HOST_FIELD(PF_PreRenderOutput, result_rect, 0, 0);
AE_HOST_FIELD(PF_PreRenderOutput, max_result_rect, 16, 16);
AE_HOST_FIELD(PF_PreRenderOutput, solid, 32, 32);
AE_HOST_FIELD(PF_PreRenderOutput, reserved, 33, 33);
AE_HOST_FIELD(PF_PreRenderOutput, flags, 34, 34);
AE_HOST_FIELD(PF_PreRenderOutput, pre_render_data, 40, 36);
AE_HOST_FIELD(PF_PreRenderOutput, delete_pre_render_data_func, 48, 40);

// Every field is 4 bytes or a char, so the layout is the same on both. solid at 40 and three bytes
// of reservedB end at 44.
AE_HOST_SIZE(PF_CheckoutResult, 76, 76);
AE_HOST_FIELD(PF_CheckoutResult, result_rect, 0, 0);
AE_HOST_FIELD(PF_CheckoutResult, max_result_rect, 16, 16);
AE_HOST_FIELD(PF_CheckoutResult, par, 32, 32);
AE_HOST_FIELD(PF_CheckoutResult, solid, 40, 40);
AE_HOST_FIELD(PF_CheckoutResult, reservedB, 41, 41);
AE_HOST_FIELD(PF_CheckoutResult, ref_width, 44, 44);
AE_HOST_FIELD(PF_CheckoutResult, ref_height, 48, 48);
AE_HOST_FIELD(PF_CheckoutResult, reserved, 52, 52);

AE_HOST_SIZE(PF_PreRenderCallbacks, 16, 8);
AE_HOST_FIELD(PF_PreRenderCallbacks, checkout_layer, 0, 0);
AE_HOST_FIELD(PF_PreRenderCallbacks, GuidMixInPtr, 8, 4);

AE_HOST_SIZE(PF_PreRenderExtra, 24, 12);
AE_HOST_FIELD(PF_PreRenderExtra, input, 0, 0);
AE_HOST_FIELD(PF_PreRenderExtra, output, 8, 4);
AE_HOST_FIELD(PF_PreRenderExtra, cb, 16, 8);

// Laid out like PF_PreRenderInput, but pre_render_data takes 48 on both, which pushes gpu_data to
// 56 and 52.
AE_HOST_SIZE(PF_SmartRenderInput, 72, 64);
AE_HOST_FIELD(PF_SmartRenderInput, output_request, 0, 0);
AE_HOST_FIELD(PF_SmartRenderInput, bitdepth, 44, 44);
AE_HOST_FIELD(PF_SmartRenderInput, pre_render_data, 48, 48);
AE_HOST_FIELD(PF_SmartRenderInput, gpu_data, 56, 52);
AE_HOST_FIELD(PF_SmartRenderInput, what_gpu, 64, 56);
AE_HOST_FIELD(PF_SmartRenderInput, device_index, 68, 60);

AE_HOST_SIZE(PF_SmartRenderCallbacks, 24, 12);
AE_HOST_FIELD(PF_SmartRenderCallbacks, checkout_layer_pixels, 0, 0);
AE_HOST_FIELD(PF_SmartRenderCallbacks, checkin_layer_pixels, 8, 4);
AE_HOST_FIELD(PF_SmartRenderCallbacks, checkout_output, 16, 8);

AE_HOST_SIZE(PF_SmartRenderExtra, 16, 8);
AE_HOST_FIELD(PF_SmartRenderExtra, input, 0, 0);
AE_HOST_FIELD(PF_SmartRenderExtra, cb, 8, 4);

// Selectors the host passes as cmd. A drifted value would match a different command.
AE_HOST_VALUE(PF_Cmd_ABOUT, 0);
AE_HOST_VALUE(PF_Cmd_GLOBAL_SETUP, 1);
AE_HOST_VALUE(PF_Cmd_UNUSED_0, 2);
AE_HOST_VALUE(PF_Cmd_GLOBAL_SETDOWN, 3);
AE_HOST_VALUE(PF_Cmd_PARAMS_SETUP, 4);
AE_HOST_VALUE(PF_Cmd_SEQUENCE_SETUP, 5);
AE_HOST_VALUE(PF_Cmd_RENDER, 11);
AE_HOST_VALUE(PF_Cmd_UPDATE_PARAMS_UI, 14);
AE_HOST_VALUE(PF_Cmd_EVENT, 15);
AE_HOST_VALUE(PF_Cmd_AUDIO_RENDER, 19);
AE_HOST_VALUE(PF_Cmd_SMART_PRE_RENDER, 23);
AE_HOST_VALUE(PF_Cmd_SMART_RENDER, 24);
// Error codes returned to the host; 0 is success.
AE_HOST_VALUE(PF_Err_NONE, 0);
AE_HOST_VALUE(PF_Err_OUT_OF_MEMORY, 4);
AE_HOST_VALUE(PF_Err_INTERNAL_STRUCT_DAMAGED, 512);
AE_HOST_VALUE(PF_Err_INVALID_INDEX, 513);
AE_HOST_VALUE(PF_Err_UNRECOGNIZED_PARAM_TYPE, 514);
AE_HOST_VALUE(PF_Err_INVALID_CALLBACK, 515);
AE_HOST_VALUE(PF_Err_BAD_CALLBACK_PARAM, 516);
// Each output flag is a single bit, so flags combine with | into out_flags and out_flags2 without
// collisions.
AE_HOST_VALUE(PF_OutFlag_NONE, 0);
AE_HOST_VALUE(PF_OutFlag_NON_PARAM_VARY, 0x4);
AE_HOST_VALUE(PF_OutFlag_I_EXPAND_BUFFER, 0x200);
AE_HOST_VALUE(PF_OutFlag_PIX_INDEPENDENT, 0x400);
AE_HOST_VALUE(PF_OutFlag_DEEP_COLOR_AWARE, 0x2000000);
AE_HOST_VALUE(PF_OutFlag2_NONE, 0);
AE_HOST_VALUE(PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, 0x8);
AE_HOST_VALUE(PF_OutFlag2_I_AM_THREADSAFE, 0x10);
AE_HOST_VALUE(PF_OutFlag2_REVEALS_ZERO_ALPHA, 0x80);
AE_HOST_VALUE(PF_OutFlag2_SUPPORTS_SMART_RENDER, 0x400);
AE_HOST_VALUE(PF_OutFlag2_FLOAT_COLOR_AWARE, 0x1000);
AE_HOST_VALUE(PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 0x8000000);
AE_HOST_VALUE(PF_Param_LAYER, 0);
AE_HOST_VALUE(PF_Param_ANGLE, 3);
AE_HOST_VALUE(PF_Param_CHECKBOX, 4);
AE_HOST_VALUE(PF_Param_POINT, 6);
AE_HOST_VALUE(PF_Param_POPUP, 7);
AE_HOST_VALUE(PF_Param_FLOAT_SLIDER, 10);
AE_HOST_VALUE(PF_Param_GROUP_START, 13);
AE_HOST_VALUE(PF_Param_GROUP_END, 14);
AE_HOST_VALUE(PF_ParamFlag_START_COLLAPSED, 0x20);
// PF_LayerDefault_MYSELF is negative, so the enum's underlying A_long has to stay signed.
AE_HOST_VALUE(PF_LayerDefault_NONE, 0);
AE_HOST_VALUE(PF_LayerDefault_MYSELF, -1);
AE_HOST_VALUE(PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS, 0x1);
AE_HOST_VALUE(PF_Field_FRAME, 0);
AE_HOST_VALUE(PF_ChannelMask_ARGB, 0xF);
// Lengths exclude the terminator; the char arrays above add 1, giving 32 and 256 bytes.
AE_HOST_VALUE(PF_MAX_EFFECT_NAME_LEN, 31);
AE_HOST_VALUE(PF_MAX_EFFECT_MSG_LEN, 255);
AE_HOST_VALUE(PF_MAX_EFFECT_PARAM_NAME_LEN, 31);
AE_HOST_VALUE(PF_MAX_PARAM_DESCRIPTION_LEN, 31);
AE_HOST_VALUE(PF_MAX_PARAM_VALUE_LEN, 31);
AE_HOST_VALUE(PF_Stage_DEVELOP, 0);
AE_HOST_VALUE(PF_Stage_ALPHA, 1);
AE_HOST_VALUE(PF_Stage_BETA, 2);
AE_HOST_VALUE(PF_Stage_RELEASE, 3);
// Smallest case: version 1 sets only its low part, 1 << 19 = 0x80000, and build 31 adds 0x1F.
AE_HOST_VALUE(PF_VERSION(1, 0, 0, PF_Stage_DEVELOP, 31), 0x8001Fu);
// 13 is 0b1101: high part 1 << 26 = 0x4000000 and low part 5 << 19 = 0x280000. Then 7 << 15 =
// 0x38000, 2 << 11 = 0x1000, 3 << 9 = 0x600, and 300 = 0x12C sum to 0x42B972C.
AE_HOST_VALUE(PF_VERSION(13, 7, 2, PF_Stage_RELEASE, 300), 0x42B972Cu);
// 23 is 0b10111: 2 << 26 = 0x8000000 and 7 << 19 = 0x380000. Then 4 << 15 = 0x20000, 1 << 11 =
// 0x800, stage 2 << 9 = 0x400, and 511 = 0x1FF sum to 0x83A0DFF.
AE_HOST_VALUE(PF_VERSION(23, 4, 1, PF_Stage_BETA, 511), 0x83A0DFFu);
// Every field at its maximum fills bits 0 to 21 and 26 to 29, 0x3FFFFF plus 0xF << 26. Each field
// therefore keeps its full width without overlapping another or reaching past bit 29.
AE_HOST_VALUE(PF_VERSION(127, 15, 15, PF_Stage_RELEASE, 511), 0x3C3FFFFFu);
