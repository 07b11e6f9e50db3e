// The main window on Qt Widgets, built from the shared window design.
#pragma once

#include <QWidget>
#include <memory>

#include "ui/main_presenter.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;

namespace quillane::qt {

class TOpenDialog;

/// The dynamic property of a fix box that holds its hint, the patch key.
/// Hints are never shown: no control has a tool tip.
inline constexpr char kHintProperty[] = "hint";

/// What a patch run started from the window goes through.
using RunServices = window::RunServices;

/// `MainForm`: every control placed as designed, each named after its
/// control (objectName) and anchored to the top left of its parent. What
/// the window does is the shared presenter's; this is its Qt side.
class TMainForm : public QWidget {
  Q_OBJECT

 public:
  /// The window with the real message boxes, files and built-in patches.
  TMainForm();
  /// The window whose patch runs and messages go through `services`.
  explicit TMainForm(RunServices services);
  ~TMainForm() override;

 protected:
  /// Tells the presenter when the focus arrives at a control and when an
  /// arrow key is pressed on one.
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// A drag is taken only when it carries one local file.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  /// Dropping one local file puts its full path in the path box, as
  /// choosing it in "Find ROM..." does; nothing else changes.
  void dropEvent(QDropEvent* event) override;

 private:
  // The controls are found by their design names (objectName); only the
  // open-file dialog, which is no widget of the window, is held here.
  std::unique_ptr<TOpenDialog> ofdRomFile;

 private:
  /// The controls as the presenter sees them (main_form.cpp).
  class TControls;

  /// Caption, frame, place, size and colours of the window itself.
  void SetUpWindow();
  /// The control made from the design's row `name`. Throws Exception when there is none.
  QWidget& Named(std::string_view name) const;

  std::unique_ptr<TControls> FControls;
  window::TMainPresenter FPresenter;
};

}  // namespace quillane::qt
