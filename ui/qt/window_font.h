// The window's font: the design's where the system has it, else the
// system's sans-serif; and the measure of a caption against its control.
#pragma once

#include <QFont>

class QWidget;

namespace quillane::qt {

/// 8-point "MS Sans Serif" where installed; elsewhere the system's
/// sans-serif font at 11 pixels.
QFont DesignFont();

/// True when the caption of `control`, a button, check box, mode button or
/// group box, fits its width as the style lays it out; an edit box, whose
/// text may scroll, always fits. The sans-serif faces of Linux run wider
/// than the one the window was drawn for.
bool CaptionFits(const QWidget& control);

}  // namespace quillane::qt
