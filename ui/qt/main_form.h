// The main window on Qt Widgets, built from the shared window design.
#pragma once

#include <QWidget>
#include <memory>
#include <string_view>

#include "patcher/patch_source.h"
#include "platform/platform.h"
#include "ui/patch_run.h"
#include "ui/window_design.h"

class QCheckBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillane::qt {

class TOpenDialog;

/// The dynamic property of a fix box that holds its hint, the patch key.
/// Hints are never shown: no control has a tool tip.
inline constexpr char kHintProperty[] = "hint";

/// What a patch run started from the window goes through.
struct RunServices {
  RunDialogs& dialogs;
  FileSystem& files;
  const PatchSource& patches;
};

/// `MainForm`: every control placed as designed, each named after its
/// control (objectName) and anchored to the top left of its parent.
class TMainForm : public QWidget {
  Q_OBJECT

 public:
  /// The window with the real message boxes, files and built-in patches.
  TMainForm();
  /// The window whose patch runs and messages go through `services`.
  explicit TMainForm(RunServices services);
  ~TMainForm() override;

 protected:
  /// Runs a radio button's enter handler when the focus arrives at it, and
  /// keeps the arrow keys within the control's group.
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// A drag is taken only when it carries one local file.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  /// Dropping one local file puts its full path in the path box, as
  /// choosing it in "Find ROM..." does; nothing else changes.
  void dropEvent(QDropEvent* event) override;

 private:
  // The controls, in the order the design declares them.
  QCheckBox* chbCyan = nullptr;
  QGroupBox* grpSpecific = nullptr;
  QRadioButton* rdbAll = nullptr;
  QRadioButton* rdbSpecific = nullptr;
  QLineEdit* txbRomName = nullptr;
  QPushButton* btnFind = nullptr;
  QPushButton* btnPatch = nullptr;
  QPushButton* btnAbout = nullptr;
  QRadioButton* rdbNoFixes = nullptr;
  QCheckBox* chbEquip = nullptr;
  QCheckBox* chbEvade = nullptr;
  QCheckBox* chbRipple = nullptr;
  QCheckBox* chbVanish = nullptr;
  QPushButton* btnHelp = nullptr;
  std::unique_ptr<TOpenDialog> ofdRomFile;

 private slots:
  // The design's event handlers, found by name from its table.
  void rdbSpecificEnter();
  void rdbAllEnter();
  void rdbNoFixesEnter();
  void btnHelpClick();
  void btnFindClick();
  void btnPatchClick();
  void btnAboutClick();

 private:
  /// Enables or greys the group of fixes and then each of its controls in
  /// child order; check marks stay as they are.
  void SetPatchGroupEnabled(bool Enabled);
  /// Puts `path` in the path box; the open-file dialog opens on it next.
  void ChooseRomFile(const QString& path);
  /// The shared patch run on the window's state.
  void RunPatch();

  /// Caption, frame, place, size and colours of the window itself.
  void SetUpWindow();
  /// Creates one control of the design inside its parent, in its start state.
  QWidget* CreateControl(const design::Control& control);
  /// Routes the control's event, if it has one, to its handler.
  void ConnectEvent(QWidget& widget, const design::Control& control);
  /// Points the control fields at the widgets made from the design.
  void FindControls();
  /// Chains the controls in tab order and gives the first that takes it the focus.
  void SetTabOrder();
  /// Moves the focus within the group of `from` for an arrow key (see
  /// ui/arrow_keys.h); true when the key was one and is used up.
  bool MoveByArrowKey(const design::Control& from, const QKeyEvent& key);
  /// Calls the handler of that name; an error it raises is shown.
  void RunHandler(std::string_view name);
  /// The path, mode and fixes a patch run reads.
  TRunState ReadState() const;

  RunServices FServices;
};

}  // namespace quillane::qt
