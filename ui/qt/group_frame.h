// Where a group box's frame line stands. The window was designed with the
// frame's top line through the middle of the group's caption, as Windows
// draws it; some Qt styles (Fusion among them) draw it below the caption,
// which would leave the group's first row right under the line.
#pragma once

class QGroupBox;

namespace quillane::qt {

/// The row, in the group's own pixels, at which its style draws the top
/// line of its frame; found by drawing the group without its children.
int FrameTopLine(QGroupBox& group);

/// Where the style draws the frame's top line below the caption's middle,
/// raises the group's caption and frame by the difference, as far as the
/// window's controls above leave room, and keeps its bottom and every
/// control in it where the design places them in the window. Nothing moves
/// under a style that draws the line as designed.
void PlaceFrameAsDesigned(QGroupBox& group);

}  // namespace quillane::qt
