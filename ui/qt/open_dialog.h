// The open-file dialog that picks the ROM file.
#pragma once

#include <QString>

#include "ui/window_design.h"

class QWidget;

namespace quillane::qt {

/// Runs a file dialog made from the design's settings. It opens on the
/// last file chosen, the design's initial file the first time, and never
/// on what the path box holds.
class TOpenDialog {
 public:
  TOpenDialog(QWidget& owner, const design::OpenDialog& design);

  /// Shows the dialog modally; true when the user confirmed a file, which
  /// FileName() then gives as a full path. Cancel changes nothing.
  bool Execute();

  /// The file chosen last, or the design's initial file.
  const QString& FileName() const { return FFileName; }

  /// Makes `path` the file the dialog opens on next, as if chosen in it.
  void SetFileName(const QString& path) { FFileName = path; }

 private:
  QWidget& FOwner;
  const design::OpenDialog& FDesign;
  QString FFileName;
};

}  // namespace quillane::qt
