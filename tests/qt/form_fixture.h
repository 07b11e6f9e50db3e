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

#include "patchset/builtin_patches.h"
#include "tests/test_util.h"
#include "ui/qt/main_form.h"

namespace quillane::test {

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

  /// What the run showed (ScriptedDialogs::shown), as a list to compare.
  QStringList Shown() const {
    QStringList shown;
    for (const std::string& line : dialogs.shown) shown << QString::fromStdString(line);
    return shown;
  }

  ScriptedDialogs dialogs{TAnswer::Yes};
  std::unique_ptr<qt::TMainForm> form;
  bool shownAndActive = false;
};

/// The five fix boxes in child order.
inline const std::vector<const char*> kFixBoxes = {"chbCyan", "chbEquip", "chbEvade", "chbRipple",
                                                   "chbVanish"};

}  // namespace quillane::test
