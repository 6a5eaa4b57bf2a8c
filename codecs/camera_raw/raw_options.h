#pragma once
// How the RAW_ switches of the parameters record become LibRaw's processing options.
//
//   RAW_HalfSize              half_size: one pixel per 2 x 2 sensor block, no interpolation
//   RAW_QuickInterpolate      on: bilinear interpolation (user_qual 0) whatever RAW_Interpolation
//                             says; off: RAW_Interpolation's algorithm
//   RAW_Interpolation         Linear 0, VNG 1, PPG 2, AHD 3 (user_qual)
//   RAW_UseAutoWB             use_auto_wb: white balance from the whole image
//   RAW_UseCameraWB           use_camera_wb: the camera's recorded white balance
//   RAW_AutoAdjustColors      adjust_maximum_thr 0.75 (the channel maximum is taken from the data,
//                             so that highlights keep their colour); off: 0, the file's maximum
//   RAW_AutoBright, RAW_Bright  no_auto_bright (inverted), bright
//   RAW_Gamma, RAW_GammaToeSlope  gamm[0] = 1 / gamma, gamm[1] = toe slope
//   RAW_Highlight             highlight: Clip 0, Unclip 1, Blend 2, Rebuild 5
//   RAW_OutputColorSpace      output_color: Raw 0, sRGB 1, Adobe 2, Wide 3, ProPhoto 4, XYZ 5
//   NativePixelFormat         output_bps 16, else 8
//   EnableAdjustOrientation   user_flip: the file's orientation applied, else 0 (none)
#include <libraw/libraw.h>

#include "io/io_params.h"

namespace vx {

void VXRawApplyOptions(const TIOParams& IOParams, libraw_output_params_t& Options);

}  // namespace vx
