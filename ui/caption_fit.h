// How both windows fit their captions when the designed face is missing:
// the font is narrowed as little as it takes for every caption to fit its
// control, and never below three quarters of its width.
#pragma once

namespace quillane::design {

/// The narrowest the window's font is made, in percent of its own width;
/// past it a face is hard to read.
inline constexpr int kNarrowestStretch = 75;

/// The widest stretch, in percent from 100 down to kNarrowestStretch, at
/// which `allCaptionsFit(percent)` is true; kNarrowestStretch when it is
/// true at none, which is then not asked. 100 leaves the font as designed;
/// the caller gives the window the stretch returned.
template <typename AllCaptionsFit>
int FittingStretch(AllCaptionsFit allCaptionsFit) {
  int stretch = 100;
  while (stretch > kNarrowestStretch && !allCaptionsFit(stretch)) --stretch;
  return stretch;
}

}  // namespace quillane::design
