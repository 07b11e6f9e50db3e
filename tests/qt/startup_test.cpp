// Start-up: the one window, the application title, and exit code 0 when
// the window closes.
#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "resources/version.h"
#include "tests/qt/modal_answerer.h"
#include "ui/qt/application.h"

using namespace quillane;
using namespace quillane::test;

namespace {

/// The value of `key` in the desktop entry the package installs.
QString DesktopEntryKey(const QString& key) {
  QFile entry(QStringLiteral(QUILLANE_APPLICATIONS_DIR "/quillane.desktop"));
  if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
  while (!entry.atEnd()) {
    const QString line = QString::fromUtf8(entry.readLine()).trimmed();
    if (line.startsWith(key + '=')) return line.mid(key.size() + 1);
  }
  return QString();
}

}  // namespace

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
  QCOMPARE(caption, QStringLiteral("Tavrow Quillane " QUILLANE_VERSION));
  QCOMPARE(focus, QStringLiteral("rdbAll"));
  QVERIFY(!QApplication::windowIcon().isNull());
  // The installed desktop entry is the Wayland app id, and its
  // StartupWMClass the X11 window class, which Qt takes from the
  // application's name whatever the program file is called (here the test's).
  QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("quillane"));
  QCOMPARE(QCoreApplication::applicationName(), DesktopEntryKey("StartupWMClass"));
  // The menu names the program as the taskbar does.
  QCOMPARE(DesktopEntryKey("Name"), QStringLiteral("Quillane " QUILLANE_VERSION));
  QVERIFY(QFile::exists(QStringLiteral(QUILLANE_APPLICATIONS_DIR "/") +
                        QGuiApplication::desktopFileName() + QStringLiteral(".desktop")));
  // The application title captions the information messages.
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(help.caption, QStringLiteral("Quillane " QUILLANE_VERSION));
  QCOMPARE(help.text, QStringLiteral("Read readme.txt"));
  QCOMPARE(help.icon, QMessageBox::NoIcon);
  QCOMPARE(answerer.Unexpected(), 0);
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
