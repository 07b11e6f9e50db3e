// The Windows window's font and the fit of its captions.
#pragma once

#include <windows.h>

#include "ui/window_design.h"

namespace quillane::win32 {

/// The design's font ("MS Sans Serif", 8 points) at `dpi` pixels per inch,
/// with its captions at `stretch` percent of their width, made by stepping
/// its height down; 100 is the font as designed. Where the
/// face is missing the system puts another in its place, often a wider one.
/// The caller owns the font.
HFONT CreateDesignFont(int stretch, UINT dpi);

/// The height of the characters of `font` as the system made it, in
/// pixels: its cell's height less the room kept above for accents.
int CharacterHeight(HFONT font);

/// True when the caption of `control`, a control of kind `kind`, fits its
/// width in the font the control has. The buttons, check boxes and radio
/// buttons are measured by the system's controls themselves; an edit box
/// holds the user's text, which may scroll, and always fits.
bool CaptionFits(HWND control, design::Kind kind);

}  // namespace quillane::win32
