// The Windows window's font and the fit of its captions.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

#include "ui/window_design.h"

namespace quillane::win32 {

struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
/// A font the holder deletes.
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

/// The design's font ("MS Sans Serif", 8 points) at `dpi` pixels per inch,
/// with its captions at `stretch` percent of their width, made by stepping
/// its height down; 100 is the font as designed. Where the face is missing
/// the system puts another in its place, often a wider one. Where it is
/// there but drawn from bitmaps in a few sizes, none of them within a pixel
/// of the height (under Wine, past 144 ppi), a scalable face that stands
/// for it is made at the height instead: "Microsoft Sans Serif" where it
/// is there (Windows), else Tahoma (Wine), else the nearest the system has.
OwnedFont CreateDesignFont(int stretch, UINT dpi);

/// The height of the characters of `font` as the system made it, in
/// pixels: its cell's height less the room kept above for accents.
int CharacterHeight(HFONT font);

/// True when the caption of `control`, a control of kind `kind`, fits its
/// width in the font the control has. The buttons, check boxes and radio
/// buttons are measured by the system's controls themselves; an edit box
/// holds the user's text, which may scroll, and always fits.
bool CaptionFits(HWND control, design::Kind kind);

}  // namespace quillane::win32
