// The window's font: the design's where the system has it, else one that
// keeps every caption inside its control.
#pragma once

#include <QFont>

class QWidget;

namespace quillane::qt {

/// 8-point "MS Sans Serif" where installed; elsewhere the system's
/// sans-serif font at 11 pixels.
QFont DesignFont();

/// Gives `window` the design font, narrowed as little as it takes for
/// each caption of its check boxes, radio buttons, buttons and group boxes
/// to fit its control: the sans-serif faces of Linux run wider than the
/// one the window was drawn for.
void FitFontToCaptions(QWidget& window);

}  // namespace quillane::qt
