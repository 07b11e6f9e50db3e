#include "ui/qt/message_dialogs.h"

#include <QMessageBox>
#include <QPushButton>

#include "ui/qt/application.h"

namespace quillane::qt {
namespace {

void ShowMessage(QMessageBox::Icon icon, const QString& caption, const std::string& text) {
  QMessageBox box(icon, caption, QString::fromStdString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);  // A path is shown as typed, never as markup.
  box.exec();
}

}  // namespace

void MessageDialogs::ShowInformation(const std::string& text) {
  ShowMessage(QMessageBox::NoIcon, ApplicationTitle(), text);
}

TAnswer MessageDialogs::Confirm(const std::string& question) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                  QString::fromStdString(question));
  box.setTextFormat(Qt::PlainText);
  // One role for all three keeps them in this order under every desktop's
  // button layout; the roles' own meaning is given by hand below.
  QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::ActionRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::ActionRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);  // Escape and the close box.
  box.exec();
  if (box.clickedButton() == yes) return TAnswer::Yes;
  if (box.clickedButton() == no) return TAnswer::No;
  return TAnswer::Cancel;
}

void MessageDialogs::ShowError(const std::string& text) {
  ShowMessage(QMessageBox::Critical, QStringLiteral("Error"), text);
}

MessageDialogs& RealMessageDialogs() {
  static MessageDialogs dialogs;
  return dialogs;
}

}  // namespace quillane::qt
