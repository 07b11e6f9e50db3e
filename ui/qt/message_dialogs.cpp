#include "ui/qt/message_dialogs.h"

#include <QPushButton>

#include "ui/qt/application.h"
#include "ui/window_design.h"

namespace quillane::qt {
namespace {

/// Buttons carry their words alone, as the system's message boxes do.
void RemoveButtonIcons(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
}

}  // namespace

void ShowOkBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
               const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // A path is shown as typed, never as markup.
  RemoveButtonIcons(box);
  box.exec();
}

// The caption is the application's title as set at start-up, from the
// design's information caption.
void MessageDialogs::ShowInformation(const std::string& text) {
  ShowOkBox(nullptr, QMessageBox::NoIcon, ApplicationTitle(), QString::fromStdString(text));
}

TAnswer MessageDialogs::Confirm(const std::string& question) {
  const design::Messages& messages = design::kMessages;
  QMessageBox box(QMessageBox::Question, QString::fromUtf8(messages.confirmCaption),
                  QString::fromStdString(question));
  box.setTextFormat(Qt::PlainText);
  // One role for all three keeps them in this order under every desktop's
  // button layout; the roles' own meaning is given by hand below.
  QPushButton* yes = box.addButton(QString::fromUtf8(messages.yesButton), QMessageBox::ActionRole);
  QPushButton* no = box.addButton(QString::fromUtf8(messages.noButton), QMessageBox::ActionRole);
  QPushButton* cancel =
      box.addButton(QString::fromUtf8(messages.cancelButton), QMessageBox::ActionRole);
  RemoveButtonIcons(box);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);  // Escape and the close box.
  box.exec();
  if (box.clickedButton() == yes) return TAnswer::Yes;
  if (box.clickedButton() == no) return TAnswer::No;
  return TAnswer::Cancel;
}

void MessageDialogs::ShowError(const std::string& text) {
  ShowOkBox(nullptr, QMessageBox::Critical, QString::fromUtf8(design::kMessages.errorCaption),
            QString::fromStdString(text));
}

MessageDialogs& RealMessageDialogs() {
  static MessageDialogs dialogs;
  return dialogs;
}

}  // namespace quillane::qt
