// The run's dialogs as real Qt message boxes, answered with the keyboard.
#include "ui/qt/message_dialogs.h"

#include <QProxyStyle>
#include <QTest>

#include "tests/qt/form_fixture.h"
#include "tests/qt/modal_answerer.h"
#include "tests/test_util.h"
#include "ui/qt/application.h"

using namespace quillane;
using namespace quillane::test;

// Lets TAnswer be a column type: addColumn and QFETCH pass table values by their meta type. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(quillane::TAnswer)

namespace {

// initTestCase sets this, and the information boxes are then expected to carry it as their
// caption.
const QString kTitle = QStringLiteral("Title set at start-up");

/// The style of desktops that put icons on dialog buttons (Qt's default on X11).
class ButtonIconStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    // Asks button boxes for icons, so that the buttonIcons checks mean something: under a style
    // that shows none they would pass whatever the dialogs did.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

}  // namespace

// Each test queues its answers first and opens the box afterwards, because the call that shows a
// box returns only once the box is closed. A ModalAnswerer gives the answers from inside that
// wait.
class MessageDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    qt::SetApplicationTitle(kTitle.toStdString());
    // QApplication takes ownership of the style, so nothing deletes it here.
    QApplication::setStyle(new ButtonIconStyle);
  }
  void confirmationAnswers_data();
  void confirmationAnswers();
  void closingTheConfirmationAnswersCancel();
  void messagesHaveOneOk_data();
  void messagesHaveOneOk();
  void aRunThroughTheWindowWithTheRealBoxes();
};

void MessageDialogsTest::confirmationAnswers_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<TAnswer>("answer");
  QTest::newRow("Enter presses Yes, the default") << QList<int>{Qt::Key_Return} << TAnswer::Yes;
  QTest::newRow("Escape is Cancel") << QList<int>{Qt::Key_Escape} << TAnswer::Cancel;
  QTest::newRow("Y, the mnemonic of Yes") << QList<int>{Qt::Key_Y} << TAnswer::Yes;
  QTest::newRow("N, the mnemonic of No") << QList<int>{Qt::Key_N} << TAnswer::No;
  // The focus starts on Yes, so one Tab reaches No; Enter then presses the focused button instead
  // of the first default.
  QTest::newRow("Tab to No, then Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << TAnswer::No;
  QTest::newRow("Tab twice to Cancel, then Space")
      << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << TAnswer::Cancel;
}

void MessageDialogsTest::confirmationAnswers() {
  QFETCH(QList<int>, keys);
  QFETCH(TAnswer, answer);
  ModalAnswerer answerer;
  BoxSeen seen;
  answerer.Then([&](QWidget& window) {
    if (auto* box = qobject_cast<QMessageBox*>(&window)) seen = Describe(*box);
    // PressKey looks up the focus for each key, so a Return after a Tab lands on the button the
    // Tab reached. In each row the key that closes the box comes last.
    for (int key : keys) PressKey(window, static_cast<Qt::Key>(key));
  });
  qt::MessageDialogs dialogs;
  QCOMPARE(dialogs.Confirm("Do you want to save a backup?"), answer);
  QCOMPARE(answerer.Unexpected(), 0);

  QCOMPARE(seen.caption, QStringLiteral("Confirm"));
  QCOMPARE(seen.text, QStringLiteral("Do you want to save a backup?"));
  QCOMPARE(seen.icon, QMessageBox::Question);
  // The order is the one on screen, left to right. The outer parentheses keep the commas in the
  // braces from splitting the macro's arguments.
  QCOMPARE(seen.buttons, (QStringList{"&Yes", "&No", "Cancel"}));
  QCOMPARE(seen.defaultButton, QStringLiteral("&Yes"));
  QVERIFY(!seen.buttonIcons);
  QVERIFY(seen.applicationModal);
  QVERIFY(!seen.owned);
  QVERIFY(seen.centred);
}

void MessageDialogsTest::closingTheConfirmationAnswersCancel() {
  ModalAnswerer answerer;
  // QMessageBox treats a close like a press of its escape button, hence the same answer as Escape.
  answerer.Then([](QWidget& window) { window.close(); });  // The title bar's close box.
  qt::MessageDialogs dialogs;
  QCOMPARE(dialogs.Confirm("Do you want to save a backup?"), TAnswer::Cancel);
  QCOMPARE(answerer.Unexpected(), 0);
}

void MessageDialogsTest::messagesHaveOneOk_data() {
  QTest::addColumn<bool>("error");
  QTest::addColumn<int>("key");
  QTest::addColumn<QString>("caption");
  QTest::addColumn<int>("icon");
  QTest::newRow("information, Enter")
      << false << int(Qt::Key_Return) << kTitle << int(QMessageBox::NoIcon);
  QTest::newRow("information, Escape")
      << false << int(Qt::Key_Escape) << kTitle << int(QMessageBox::NoIcon);
  QTest::newRow("error, Enter") << true << int(Qt::Key_Return) << "Error"
                                << int(QMessageBox::Critical);
  QTest::newRow("error, Escape") << true << int(Qt::Key_Escape) << "Error"
                                 << int(QMessageBox::Critical);
}

void MessageDialogsTest::messagesHaveOneOk() {
  QFETCH(bool, error);
  QFETCH(int, key);
  QFETCH(QString, caption);
  QFETCH(int, icon);
  ModalAnswerer answerer;
  BoxSeen seen;
  answerer.AnswerBox(seen, static_cast<Qt::Key>(key));
  qt::MessageDialogs dialogs;
  // Text that looks like markup is shown as it is.
  const std::string text = "<b>ff6.smc</b> & more";
  error ? dialogs.ShowError(text) : dialogs.ShowInformation(text);
  // No step left means that a box did appear; otherwise `seen` would hold only its defaults.
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(answerer.Unexpected(), 0);
  QCOMPARE(seen.caption, caption);
  QCOMPARE(int(seen.icon), icon);
  QCOMPARE(seen.text, QString::fromStdString(text));
  // text() gives back the same string in any format, so the comparison above can't tell whether
  // the tags would be rendered; the format does.
  QVERIFY(seen.plainText);
  QCOMPARE(seen.buttons, QStringList{"OK"});
  QVERIFY(!seen.buttonIcons);
  QVERIFY(seen.applicationModal);
  QVERIFY(seen.centred);
}

void MessageDialogsTest::aRunThroughTheWindowWithTheRealBoxes() {
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  // 96 banks of 32 KiB plus a 512-byte header: 3,145,728 + 512 = 3,146,240 bytes.
  const Bytes original = Pattern(0x8000 * 96 + 512);
  WriteAll(rom, original);
  FormFixture f(BuiltinPatches(), &qt::RealMessageDialogs());
  QVERIFY(f.shownAndActive);
  f.TypePath(QString::fromStdString(rom));

  ModalAnswerer answerer;
  BoxSeen question;
  answerer.AnswerBox(question, Qt::Key_Escape);
  f.Click("btnPatch");
  QCOMPARE(question.caption, QStringLiteral("Confirm"));
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(answerer.Unexpected(), 0);  // Cancel: no further box.
  QVERIFY(ReadAll(rom) == original);
  QCOMPARE(dir.Names(), std::vector<std::string>{"rom.smc"});

  BoxSeen done;
  // Steps are used up in the order queued: the question takes the first Return as its default,
  // Yes, and the message after the run takes the second.
  answerer.AnswerBox(question, Qt::Key_Return);
  answerer.AnswerBox(done, Qt::Key_Return);
  f.Click("btnPatch");
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(answerer.Unexpected(), 0);
  QCOMPARE(done.caption, kTitle);
  QCOMPARE(done.text, QString::fromStdString(rom) + " patched succesfully");
  QVERIFY(ReadAll(rom) != original);
  QVERIFY(ReadAll(rom + ".BAK") == original);
}

QTEST_MAIN(MessageDialogsTest)
#include "message_dialogs_test.moc"
