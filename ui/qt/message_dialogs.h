// The patch run's dialogs as Qt message boxes.
#pragma once

#include <QMessageBox>

#include "run/patch_run.h"

namespace quillane::qt {

/// Modal message boxes without an owner, which Qt centres on the screen;
/// each sizes itself to its text, shown as plain text.
class MessageDialogs : public RunDialogs {
 public:
  /// No icon, the application title as caption, one "OK".
  void ShowInformation(const std::string& text) override;
  /// Question icon, caption "Confirm", "&Yes" (the default), "&No" and
  /// "Cancel" in that order; Escape or closing the box answers Cancel.
  TAnswer Confirm(const std::string& question) override;
  /// Error icon, caption "Error", one "OK".
  void ShowError(const std::string& text) override;
};

/// Shows a modal message box with one "OK", sized to its text, shown as
/// plain text. Without an owner it is centred on the screen.
void ShowOkBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text);

/// The one set of real message boxes, for windows not given others.
MessageDialogs& RealMessageDialogs();

}  // namespace quillane::qt
