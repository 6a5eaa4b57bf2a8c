/*
 * Writes each RAW_ switch of the parameters record into the matching field of LibRaw's output
 * parameters; it keeps no state and reads nothing back from LibRaw.
 */
#include "codecs/camera_raw/raw_options.h"

namespace vx {

void VXRawApplyOptions(const TIOParams& p, libraw_output_params_t& o) {
  o.half_size = p.RAW_HalfSize() ? 1 : 0;
  o.user_qual = p.RAW_QuickInterpolate() ? 0 : static_cast<int>(p.RAW_Interpolation());
  o.use_auto_wb = p.RAW_UseAutoWB() ? 1 : 0;
  o.use_camera_wb = p.RAW_UseCameraWB() ? 1 : 0;
  o.adjust_maximum_thr = p.RAW_AutoAdjustColors() ? 0.75f : 0.0f;
  o.no_auto_bright = p.RAW_AutoBright() ? 0 : 1;
  o.bright = static_cast<float>(p.RAW_Bright());
  // A gamma of zero or less would divide by zero: the linear curve stands in for it.
  o.gamm[0] = p.RAW_Gamma() > 0 ? 1.0 / p.RAW_Gamma() : 1.0;
  // A negative toe slope is stored as zero.
  o.gamm[1] = p.RAW_GammaToeSlope() >= 0 ? p.RAW_GammaToeSlope() : 0.0;
  switch (p.RAW_Highlight()) {
    case vxRAWHighlightUnclip: o.highlight = 1; break;
    case vxRAWHighlightBlend: o.highlight = 2; break;
    case vxRAWHighlightRebuild: o.highlight = 5; break;
    default: o.highlight = 0; break;
  }
  // A value above vxrcsXYZ falls back to 1, the sRGB space.
  o.output_color = static_cast<int>(p.RAW_OutputColorSpace()) <= vxrcsXYZ ? static_cast<int>(p.RAW_OutputColorSpace()) : 1;
  o.output_bps = p.NativePixelFormat() ? 16 : 8;
  // -1 lets LibRaw apply the file's own flip, so a quarter-turned image comes out with width and
  // height swapped.
  o.user_flip = p.EnableAdjustOrientation() ? -1 : 0;
}

}  // namespace vx
