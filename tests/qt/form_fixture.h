// A main window for a test, driven like a user would: mouse and keys.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "patchset/patchset.h"
#include "ui/qt/main_form.h"

namespace quillane::test {

/// Dialogs that record what the run showed and answer the question as told.
class RecordingDialogs : public RunDialogs {
 public:
  TAnswer answer = TAnswer::Yes;
  QStringList shown;  ///< "information: ...", "confirm: ..." or "error: ...", in order.

  void ShowInformation(const std::string& text) override { Note("information", text); }
  TAnswer Confirm(const std::string& question) override {
    Note("confirm", question);
    return answer;
  }
  void ShowError(const std::string& text) override { Note("error", text); }

 private:
  void Note(const char* kind, const std::string& text) {
    shown << QString::fromLatin1(kind) + QStringLiteral(": ") + QString::fromStdString(text);
  }
};

/// The window on the real files (or `files`), shown and active. Its
/// messages are recorded in `dialogs` unless it is given others.
class FormFixture {
 public:
  explicit FormFixture(const PatchSource& patches = BuiltinPatches(),
                       RunDialogs* otherDialogs = nullptr, FileSystem& files = RealFileSystem())
      : form(std::make_unique<qt::TMainForm>(
            qt::RunServices{otherDialogs ? *otherDialogs : dialogs, files, patches})) {
    form->show();
    QApplication::setActiveWindow(form.get());
    shownAndActive = QTest::qWaitForWindowActive(form.get());
  }

  template <typename T = QWidget>
  T* Get(const char* name) const {
    return form->findChild<T*>(QString::fromLatin1(name));
  }
  QAbstractButton* Button(const char* name) const { return Get<QAbstractButton>(name); }

  /// A left click in the middle of the control.
  void Click(const char* name) const { QTest::mouseClick(Get(name), Qt::LeftButton); }

  /// The name of the control that has the focus, or "" when none of the window's has.
  QString Focused() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == form.get() ? focus->objectName() : QString();
  }

  /// Clicks into the path box and replaces its text by typing.
  void TypePath(const QString& path) const {
    QLineEdit* box = Get<QLineEdit>("txbRomName");
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, path);
  }

  RecordingDialogs dialogs;
  std::unique_ptr<qt::TMainForm> form;
  bool shownAndActive = false;
};

/// The five fix boxes in child order.
inline const std::vector<const char*> kFixBoxes = {"chbCyan", "chbEquip", "chbEvade", "chbRipple",
                                                   "chbVanish"};

}  // namespace quillane::test
