// The main window on Qt Widgets, built from the shared window design.
#pragma once

#include <QFont>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/main_presenter.h"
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
using RunServices = window::RunServices;

/// `MainForm`: every control placed as designed, each named after its
/// control (objectName) and anchored to the top left of its parent. What
/// the window does is the shared presenter's; this is its Qt side.
class TMainForm : public QWidget, private window::TFormControls {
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

 private:
  // The controls as the presenter sees them.
  void CreateControl(const design::Control& control) override;
  std::string Text(std::string_view name) const override;
  void SetText(std::string_view name, const std::string& text) override;
  bool IsChecked(std::string_view name) const override;
  void SetChecked(std::string_view name, bool checked) override;
  void SetEnabled(std::string_view name, bool enabled) override;
  bool CanFocus(std::string_view name) const override;
  void Focus(std::string_view name) override;
  void UseFont(int stretch) override;
  bool CaptionFits(std::string_view name) const override;
  std::optional<std::string> ChooseFile(const std::string& file) override;
  void ShowAbout(std::string_view caption, std::string_view text) override;

  /// Caption, frame, place, size and colours of the window itself.
  void SetUpWindow();
  /// Points the control fields at the widgets made from the design.
  void FindControls();
  /// The control made from the design's row `name`. Throws Exception when there is none.
  QWidget& Named(std::string_view name) const;

  QWidget* FLastMade = nullptr;  ///< The control made last, before the next in tab order.
  QFont FDesignFont;
  window::TMainPresenter FPresenter;
};

}  // namespace quillane::qt
