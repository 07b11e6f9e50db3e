// Start-up: the one window, the application title, and exit code 0 when
// the window closes.
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "tests/qt/modal_answerer.h"
#include "ui/qt/application.h"

using namespace quillane;
using namespace quillane::test;

class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheWindowAndEndsWithZeroWhenItCloses();
};

void StartupTest::showsTheWindowAndEndsWithZeroWhenItCloses() {
  ModalAnswerer answerer;
  BoxSeen help;
  answerer.AnswerBox(help, Qt::Key_Return);
  QStringList windows;
  QString caption, focus;
  QTimer::singleShot(0, [&] {
    QWidget* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible()) continue;
      windows << window->objectName();
      if (window->objectName() == "MainForm") form = window;
    }
    if (!form) return QApplication::quit();
    if (QTest::qWaitForWindowActive(form) && QApplication::focusWidget()) {
      focus = QApplication::focusWidget()->objectName();
    }
    caption = form->windowTitle();
    QTest::mouseClick(form->findChild<QWidget*>("btnHelp"), Qt::LeftButton);
    form->close();
  });
  QCOMPARE(qt::RunApplication(*qApp), 0);

  QCOMPARE(windows, QStringList{"MainForm"});
  QCOMPARE(caption, QStringLiteral("Tavrow Quillane 1.2"));
  QCOMPARE(focus, QStringLiteral("rdbAll"));
  QVERIFY(!QApplication::windowIcon().isNull());
  // The application title captions the information messages.
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(help.caption, QStringLiteral("Quillane 1.2"));
  QCOMPARE(help.text, QStringLiteral("Read readme.txt"));
  QCOMPARE(help.icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.Unexpected(), 0);
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
