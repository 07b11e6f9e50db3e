// The main window as the user meets it: its start, its controls, the modes
// by mouse and by keyboard, Help, About, Find ROM... and the fit of its captions.
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>

#include "resources/version.h"
#include "tests/qt/form_fixture.h"
#include "tests/qt/modal_answerer.h"
#include "tests/test_util.h"
#include "tests/window_figures.h"
#include "tests/window_key_steps.h"
#include "ui/qt/application.h"
#include "ui/window_design.h"

using namespace quillane;
using namespace quillane::test;

namespace {

// A string_view carries no ending zero, so the length goes along with the pointer; the bytes are
// read as UTF-8.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Turns the key of a shared step table into Qt's. Shift+Tab has a key code of its own in Qt, so
// BackTab needs no modifier. The switch has no default, so a compiler that checks enum switches
// can point out a StepKey left without a case; at run time such a key would become Key_unknown.
Qt::Key QtKey(StepKey key) {
  switch (key) {
    case StepKey::Tab:
      return Qt::Key_Tab;
    case StepKey::BackTab:
      return Qt::Key_Backtab;
    case StepKey::Up:
      return Qt::Key_Up;
    case StepKey::Down:
      return Qt::Key_Down;
    case StepKey::Left:
      return Qt::Key_Left;
    case StepKey::Right:
      return Qt::Key_Right;
    case StepKey::Space:
      return Qt::Key_Space;
  }
  return Qt::Key_unknown;
}

/// Drags `urls` onto the window and drops them there, as a file manager
/// does; true when the window took the drag.
bool DragAndDrop(QWidget& window, const QList<QUrl>& urls) {
  // Both events keep a pointer to this local and not a copy. That holds because sendEvent delivers
  // them before it returns, while `data` is still alive; a posted event would outlive it.
  QMimeData data;
  data.setUrls(urls);
  const QPoint centre = window.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  // The drop is sent even when the window refused the drag, so a test for a refusal also shows
  // that a drop arriving anyway changes nothing.
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  // Tells about the enter event alone; whether the drop was accepted has to be judged by its
  // effect on the window.
  return enter.isAccepted();
}

/// The text a control shows.
QString CaptionOf(const QWidget& control) {
  // The three casts exclude one another, so their order is free. A widget of another class gives a
  // null string, which compares equal to an empty caption.
  if (auto* group = qobject_cast<const QGroupBox*>(&control)) return group->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(&control)) return edit->text();
  return QString();
}

/// True when `control` is a widget of the design's kind.
bool IsOfKind(QWidget& control, design::Kind kind) {
  // The cast's pointer becomes the result: non-null, so true, when the widget is of that class or
  // derived from it.
  switch (kind) {
    case design::Kind::GroupBox:
      return qobject_cast<QGroupBox*>(&control);
    case design::Kind::CheckBox:
      return qobject_cast<QCheckBox*>(&control);
    case design::Kind::RadioButton:
      return qobject_cast<QRadioButton*>(&control);
    case design::Kind::EditBox:
      return qobject_cast<QLineEdit*>(&control);
    case design::Kind::Button:
      return qobject_cast<QPushButton*>(&control);
  }
  return false;
}

/// Where the window was drawn with `control`, in the window's coordinates.
QRect DesignedInWindow(const ControlFigures& control) {
  // The figures of a control inside a group count from the group's corner, so the group's corner
  // is added: a box at (5, 20) in a group at (10, 100) stands at (15, 120) in the window. One
  // level is added, so a group inside a group would come out wrong. The parent must be in the
  // table itself, as the result of FiguresOf is dereferenced unchecked.
  QRect rect(control.left, control.top, control.width, control.height);
  if (!control.parent.empty()) {
    const ControlFigures& parent = *FiguresOf(control.parent);
    rect.translate(parent.left, parent.top);
  }
  return rect;
}

/// The width the style leaves for the caption inside `control`.
int CaptionRoom(QWidget& control) {
  // Asks the control's own style, since margins, frames and indicators differ between styles and a
  // fixed allowance would fit just one. The style needs an option filled as the widget would fill
  // it; the widgets' own functions for that are protected, so the fields that matter are set by
  // hand here.
  QStyle* style = control.style();
  if (auto* group = qobject_cast<QGroupBox*>(&control)) {
    // initFrom knows only what all widgets share, such as the rectangle, the state and the font
    // metrics. Title, alignment and the parts drawn decide where the style puts the label, so they
    // must be set before subControlRect is asked.
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.lineWidth = 1;
    const QRect label =
        style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    // In a group 200 pixels wide whose label starts at 9, the caption has 200 - 18 = 182 pixels.
    return group->width() - 2 * label.left();  // The same margin on the right.
  }
  if (auto* edit = qobject_cast<QLineEdit*>(&control)) {
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    // With a frame of 2 pixels, a box 120 wide leaves 120 - 4 - 4 = 112 for the text.
    return edit->width() - 2 * frame - 4;  // QLineEdit keeps 2 pixels each side.
  }
  QStyleOptionButton option;
  option.initFrom(&control);
  option.text = CaptionOf(control);
  // The push button is the fallback. For check boxes and radio buttons the style is asked for the
  // part beside the indicator, which is narrower than the whole control.
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(&control)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(&control)) contents = QStyle::SE_RadioButtonContents;
  // A style may keep an extra border around a button that can become the default one. Without this
  // flag the room would be reported too wide for such a button.
  if (auto* button = qobject_cast<QPushButton*>(&control); button && button->autoDefault()) {
    option.features |= QStyleOptionButton::AutoDefaultButton;
  }
  return style->subElementRect(contents, &option, &control).width();
}

}  // namespace

// Qt Test runs the private slots one after another, and a slot named with `_data` fills the table
// for the slot of the same name, which then runs once per row. Each test builds its own
// FormFixture, so no check mark, path or recorded message passes from one test to the next. What
// the tests do share is the process, and with it the working directory.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void startState();
  void windowIcon();
  void controlsStandAsDesigned();
  void modesByMouse_data();
  void modesByMouse();
  void modesFollowTheFocusNotTheCheckMark();
  void keyboardMovesTheFocusAndTheModeFollowsIt();
  void resizingMovesNothing();
  void helpAndAbout();
  void findRomChoosesAFileAndCancelChangesNothing();
  void captionsFitTheirControls();
  void droppingOneLocalFileChoosesIt();
  void droppingAnythingElseChangesNothing_data();
  void droppingAnythingElseChangesNothing();
  void findRomCancelledInAnotherFolderLeavesTheWorkingDirectory();

 private:
  /// Checks which mode is chosen, whether the group takes input and which boxes are cleared.
  void CheckModes(const FormFixture& f, const QString& mode, bool groupEnabled,
                  const QStringList& cleared);
};

// Takes the names of the widgets, not their captions. `cleared` lists the fix boxes without a
// check mark, greyed or not, because greying the group must keep the marks. A failed QCOMPARE
// returns from this helper alone: the test is marked as failed, but the caller goes on with its
// next statement.
void MainFormTest::CheckModes(const FormFixture& f, const QString& mode, bool groupEnabled,
                              const QStringList& cleared) {
  for (const char* radio : {"rdbAll", "rdbNoFixes", "rdbSpecific"}) {
    // Compared for all three buttons, so a second button left checked fails as surely as the
    // wanted one left unchecked.
    QCOMPARE(f.Button(radio)->isChecked(), mode == QLatin1String(radio));
  }
  QCOMPARE(f.Get("grpSpecific")->isEnabled(), groupEnabled);
  for (const char* box : kFixBoxes) {
    QCOMPARE(f.Button(box)->isEnabled(), groupEnabled);
    QCOMPARE(f.Button(box)->isChecked(), !cleared.contains(QLatin1String(box)));
  }
}

void MainFormTest::startState() {
  FormFixture f;
  QVERIFY(f.shownAndActive);
  QCOMPARE(f.form->objectName(), QStringLiteral("MainForm"));
  // The literals are joined at compile time, so QUILLANE_VERSION has to be a string literal
  // itself.
  QCOMPARE(f.form->windowTitle(), QStringLiteral("Tavrow Quillane " QUILLANE_VERSION));
  // Written out in numbers here, while controlsStandAsDesigned compares the same position with
  // kFormLeft and kFormTop; moving the start position means changing both.
  QCOMPARE(f.form->pos(), QPoint(445, 182));
  const Qt::WindowFlags flags = f.form->windowFlags();
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

  QCOMPARE(f.Get<QLineEdit>("txbRomName")->text(), QStringLiteral("ff6.smc"));
  CheckModes(f, "rdbAll", false, {});
  // The first control in tab order that takes the focus, the group being greyed.
  QCOMPARE(f.Focused(), QStringLiteral("rdbAll"));

  // Paired with kFixBoxes by index, so chbCyan carries "cayenne" and chbVanish "vanish".
  // Reordering one list without the other breaks the pairs.
  const QStringList keys = {"cayenne", "equip", "evade", "ripple", "vanish"};
  for (std::size_t i = 0; i < kFixBoxes.size(); ++i) {
    QCOMPARE(f.Get(kFixBoxes[i])->property(qt::kHintProperty).toString(), keys[i]);
  }
  // The search goes through all levels, so the boxes inside the group are covered too. The hint
  // keys live in a property and must not show up as tool tips.
  for (QWidget* control : f.form->findChildren<QWidget*>()) {
    QVERIFY2(control->toolTip().isEmpty(), qPrintable(control->objectName()));
  }
  QVERIFY(f.Shown().isEmpty());
}

void MainFormTest::windowIcon() {
  FormFixture f;
  // Every size the desktop asks for, each drawn at that size, not scaled.
  const QIcon icon = f.form->windowIcon();
  // The lists are compared in order as well as in content, so the icon must offer its sizes in the
  // order of kProgramIconSizes.
  QList<QSize> sizes;
  for (int size : qt::kProgramIconSizes) sizes << QSize(size, size);
  QCOMPARE(icon.availableSizes(), sizes);
  for (QSize size : sizes) {
    const QImage drawn = icon.pixmap(size).toImage();
    QCOMPARE(drawn.size(), size);
    // The size picks the file: 32 reads quillane-32.png. A file that cannot be read gives a null
    // image, which differs from the drawn one and fails the comparison.
    const QImage file(QStringLiteral(QUILLANE_RESOURCE_DIR "/icons/quillane-%1.png").arg(size.width()));
    // Images of different pixel formats never compare equal, so both sides go to one format first.
    // RGB32 has no alpha, so transparency takes no part in the comparison.
    QCOMPARE(drawn.convertToFormat(QImage::Format_RGB32), file.convertToFormat(QImage::Format_RGB32));
  }
  // Windows shows the same picture at 32 pixels from the icon file.
  const QImage windowsIcon(QStringLiteral(QUILLANE_RESOURCE_DIR "/quillane.ico"));
  // Reading this file needs Qt's plugin for the ico format; without it the image is null and its
  // size already fails here.
  QCOMPARE(windowsIcon.size(), QSize(32, 32));
  QCOMPARE(windowsIcon.convertToFormat(QImage::Format_RGB32),
           icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_RGB32));
}

// Holds the window against a table of figures in both directions. The loop finds a widget for each
// entry of the table; afterwards each control of the design must be in the table and the two
// counts must agree, so neither side can have a control the other lacks. The names gathered on the
// way serve as the expected tab order, which makes the order of the table matter.
void MainFormTest::controlsStandAsDesigned() {
  FormFixture f;
  QCOMPARE(f.form->windowTitle(), FromView(kFormCaption));
  QCOMPARE(f.form->pos(), QPoint(kFormLeft, kFormTop));
  QStringList tabOrder;
  for (const ControlFigures& control : kControlFigures) {
    const QString name = FromView(control.name);
    tabOrder << name;
    QWidget* widget = f.Get(qPrintable(name));
    // Must come before the lines below, which dereference the pointer; a failure here leaves the
    // test.
    QVERIFY2(widget, qPrintable(name));
    QVERIFY2(IsOfKind(*widget, control.kind), qPrintable(name));
    const QString parent = control.parent.empty() ? "MainForm" : FromView(control.parent);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    // Mapped to the window because geometry() of a box inside the group counts from the group,
    // while DesignedInWindow counts from the window.
    const QRect inWindow(widget->mapTo(f.form.get(), QPoint()), widget->size());
    if (control.kind == design::Kind::GroupBox) {
      // Under a style that draws the frame's line below the caption, the
      // caption and line rise towards where the design has the line; the
      // group's sides and bottom stay.
      const QRect designed = DesignedInWindow(control);
      // For a group designed at top 100 with height 80 the bottom is 179, as QRect counts the last
      // pixel inside. If a style lifts the top to 94, the height must grow to 86 to keep that
      // bottom.
      QCOMPARE(inWindow.bottom(), designed.bottom());
      QCOMPARE(inWindow.left(), designed.left());
      QCOMPARE(inWindow.right(), designed.right());
      QVERIFY2(inWindow.top() <= designed.top(), qPrintable(name));
    } else {
      QCOMPARE(inWindow, DesignedInWindow(control));
    }
    QCOMPARE(CaptionOf(*widget), FromView(control.caption));
    QVERIFY2(f.form->rect().contains(QRect(widget->mapTo(f.form.get(), QPoint()), widget->size())),
             qPrintable(name));
  }
  // No other control, and Tab visits them in the order drawn.
  for (const design::Control& control : design::kControls) {
    QVERIFY2(FiguresOf(control.name), control.name.data());
  }
  QCOMPARE(std::size(kControlFigures), design::kControls.size());
  QStringList chain;
  // The focus chain is a ring through the window's widgets, so the walk ends when it is back at
  // the form. It can hold widgets that are no controls of the design; those are left out by name.
  for (QWidget* widget = f.form->nextInFocusChain(); widget != f.form.get();
       widget = widget->nextInFocusChain()) {
    if (FiguresOf(widget->objectName().toStdString())) chain << widget->objectName();
  }
  QCOMPARE(chain, tabOrder);
  // From the top: the three modes, then the group of fixes.
  QVERIFY(f.Get("rdbAll")->y() < f.Get("rdbNoFixes")->y());
  QVERIFY(f.Get("rdbNoFixes")->y() < f.Get("rdbSpecific")->y());
  QVERIFY(f.Get("rdbSpecific")->y() < f.Get("grpSpecific")->y());
}

// The values of a row go in the order of the columns, and modesByMouse fetches them by the same
// names and types. The expected state is the one after the last click of the row.
void MainFormTest::modesByMouse_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QString>("mode");
  QTest::addColumn<bool>("groupEnabled");
  QTest::addColumn<QStringList>("cleared");

  QTest::newRow("specific") << QStringList{"rdbSpecific"} << "rdbSpecific" << true << QStringList{};
  // The first click opens the group, the second clears chbEquip, the third greys the group again.
  // The box stays cleared although the mode no longer uses it.
  QTest::newRow("a cleared box, then all") << QStringList{"rdbSpecific", "chbEquip", "rdbAll"}
                                           << "rdbAll" << false << QStringList{"chbEquip"};
  QTest::newRow("cleared boxes, then no fixes")
      << QStringList{"rdbSpecific", "chbCyan", "chbVanish", "rdbNoFixes"} << "rdbNoFixes" << false
      << QStringList{"chbCyan", "chbVanish"};
  QTest::newRow("back to specific shows the earlier choice")
      << QStringList{"rdbSpecific", "chbRipple", "rdbNoFixes", "rdbSpecific"} << "rdbSpecific"
      << true << QStringList{"chbRipple"};
  // The group is greyed at the start and again after rdbNoFixes, so neither click on a box may
  // take effect and `cleared` stays empty.
  QTest::newRow("a greyed box ignores clicks") << QStringList{"chbEquip", "rdbNoFixes", "chbEvade"}
                                               << "rdbNoFixes" << false << QStringList{};
  QTest::newRow("no fixes, then all")
      << QStringList{"rdbNoFixes", "rdbAll"} << "rdbAll" << false << QStringList{};
}

void MainFormTest::modesByMouse() {
  QFETCH(QStringList, clicks);
  QFETCH(QString, mode);
  QFETCH(bool, groupEnabled);
  QFETCH(QStringList, cleared);
  FormFixture f;
  QVERIFY(f.shownAndActive);
  for (const QString& name : clicks) f.Click(qPrintable(name));
  CheckModes(f, mode, groupEnabled, cleared);
}

// Splits the click into press and release to see the moment between them, which a whole click
// would hide: there the focus is already on the new button while the check mark may still be on
// the old one.
void MainFormTest::modesFollowTheFocusNotTheCheckMark() {
  FormFixture f;
  QVERIFY(f.shownAndActive);
  // A press brings the focus; the click that checks a button ends with the release.
  QTest::mousePress(f.Get("rdbSpecific"), Qt::LeftButton);
  CheckModes(f, "rdbSpecific", true, {});
  // Ends the first click before the next press, so the two buttons are never held down together.
  QTest::mouseRelease(f.Get("rdbSpecific"), Qt::LeftButton);
  QTest::mousePress(f.Get("rdbNoFixes"), Qt::LeftButton);
  QCOMPARE(f.Focused(), QStringLiteral("rdbNoFixes"));
  CheckModes(f, "rdbSpecific", false, {});  // Greyed at once, checked by the click.
  QTest::mouseRelease(f.Get("rdbNoFixes"), Qt::LeftButton);
  CheckModes(f, "rdbNoFixes", false, {});
}

// The steps build on one another: each starts from the focus and the marks the step before left,
// so inserting or moving one changes what the later ones must expect. A wrong focus ends the test
// at that step with its number.
void MainFormTest::keyboardMovesTheFocusAndTheModeFollowsIt() {
  FormFixture f;
  QVERIFY(f.shownAndActive);
  // The table the Windows window is held to as well.
  for (std::size_t i = 0; i < std::size(kKeySteps); ++i) {
    const KeyStep& step = kKeySteps[i];
    PressKey(*f.form, QtKey(step.key));
    QStringList cleared;
    for (const char* box : kFixBoxes) {
      // Asks with the index of the step, since a box cleared at one step stays so until a later
      // step checks it again.
      if (IsClearedAfter(i, box)) cleared << box;
    }
    const QString where = QStringLiteral("step %1").arg(i);
    QVERIFY2(f.Focused() == QLatin1String(step.focus.data(), step.focus.size()),
             qPrintable(where + ": focus on " + f.Focused()));
    CheckModes(f, QString::fromLatin1(step.mode.data(), step.mode.size()), step.groupEnabled,
               cleared);
  }
}

void MainFormTest::resizingMovesNothing() {
  FormFixture f;
  QVERIFY(f.form->maximumWidth() > f.form->width());  // The border is sizeable.
  QList<QRect> before;
  // Collected once, so both rounds compare the same widgets in the same order.
  const QList<QWidget*> controls = f.form->findChildren<QWidget*>();
  for (QWidget* control : controls) before << control->geometry();
  // One size with room to spare and one too small, each compared with the first geometry and not
  // with the round before.
  for (QSize size : {QSize(600, 700), QSize(120, 90)}) {
    f.form->resize(size);
    // Lets waiting events run, such as a request to lay the controls out again, before the
    // geometry is read.
    QTest::qWait(10);
    QList<QRect> after;
    for (QWidget* control : controls) after << control->geometry();
    QCOMPARE(after, before);
  }
}

void MainFormTest::helpAndAbout() {
  FormFixture f;
  QVERIFY(f.shownAndActive);
  f.Click("btnHelp");
  QCOMPARE(f.Shown(), QStringList{"information: Read readme.txt"});

  // About is the system's message box, not one of the run's dialogs.
  ModalAnswerer answerer;
  BoxSeen about;
  // Has to be set up before the click, because the click does not return until the box is closed.
  // The answer fills `about` while the box is open; the checks read it afterwards.
  answerer.AnswerBox(about, Qt::Key_Escape);
  f.Click("btnAbout");
  // Nothing left waiting means the box did appear and was answered; otherwise the checks below
  // would read an untouched `about`.
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(about.caption, QStringLiteral("Quillane"));
  QCOMPARE(about.icon, QMessageBox::NoIcon);
  QCOMPARE(about.buttons, QStringList{"OK"});
  QVERIFY(about.owned);
  QVERIFY(!about.text.isEmpty());
  QVERIFY(!about.text.contains('\n'));
  // Still the one line from Help, so About added nothing to the run's dialogs.
  QCOMPARE(f.Shown().size(), 1);
  QCOMPARE(answerer.Unexpected(), 0);
}

void MainFormTest::findRomChoosesAFileAndCancelChangesNothing() {
  TempDir dir;
  const QString chosen = QString::fromStdString(dir.File("chosen.smc"));
  WriteAll(chosen.toStdString(), Pattern(1024));
  FormFixture f;
  QVERIFY(f.shownAndActive);
  auto* path = f.Get<QLineEdit>("txbRomName");

  ModalAnswerer answerer;
  QString dialogName, firstSelection, secondSelection;
  // Runs inside the click on btnFind, while the dialog is open. It only notes what it sees, and
  // the checks follow after the click: a failed QCOMPARE in here would return from the lambda and
  // not from the test. The locals it captures by reference outlive the click.
  answerer.Then([&](QWidget& window) {
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    if (!dialog) return;
    dialogName = dialog->objectName();
    // value(0) gives an empty string when nothing is selected, where an index would be out of
    // range.
    firstSelection = dialog->selectedFiles().value(0);
    // This is the name Qt gives the edit in its own file dialog. A dialog of the platform has no
    // such child, so the test depends on Qt's being shown.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return;
    name->setText(chosen);  // Pasted whole: typing it would call up completions.
    QTest::keyClick(name, Qt::Key_Return);
  });
  f.Click("btnFind");
  QCOMPARE(dialogName, QStringLiteral("ofdRomFile"));
  // The start name has no folder, so it is expected in the working directory; the file need not
  // exist there.
  QCOMPARE(firstSelection, QDir::current().absoluteFilePath(QStringLiteral("ff6.smc")));
  QCOMPARE(path->text(), chosen);

  // The dialog opens on the file chosen last, not on what the box holds,
  // and Cancel leaves the box alone.
  f.TypePath("typed.smc");
  answerer.Then([&](QWidget& window) {
    if (auto* dialog = qobject_cast<QFileDialog*>(&window)) {
      secondSelection = dialog->selectedFiles().value(0);
    }
    PressKey(window, Qt::Key_Escape);
  });
  f.Click("btnFind");
  QCOMPARE(secondSelection, chosen);
  QCOMPARE(path->text(), QStringLiteral("typed.smc"));
  QCOMPARE(answerer.Pending(), 0u);
  QCOMPARE(answerer.Unexpected(), 0);
  QVERIFY(f.Shown().isEmpty());
}

void MainFormTest::captionsFitTheirControls() {
  FormFixture f;
  // QFontInfo tells about the font really in use, which can be another than the one asked for when
  // that is not installed. Hence the two branches: the named font by its point size, a substitute
  // by its pixel height and its proportional letters.
  const QFontInfo font(f.form->font());
  if (font.family() == "MS Sans Serif") {
    QCOMPARE(font.pointSize(), 8);
  } else {
    QCOMPARE(font.pixelSize(), kFontPixels);
    QVERIFY(!font.fixedPitch());
  }
  for (const ControlFigures& control : kControlFigures) {
    QWidget* widget = f.Get(std::string(control.name).c_str());
    const QString caption = CaptionOf(*widget);
    // Measured with the widget's own font, as a control may have another than the window.
    const int width = QFontMetrics(widget->font()).horizontalAdvance(caption);
    const int room = CaptionRoom(*widget);
    QVERIFY2(width <= room, qPrintable(QStringLiteral("%1: \"%2\" takes %3 pixels of %4")
                                           .arg(widget->objectName(), caption)
                                           .arg(width)
                                           .arg(room)));
  }
}

void MainFormTest::droppingOneLocalFileChoosesIt() {
  TempDir dir;
  // The name mixes Cyrillic, Japanese and a space, so it comes through whole only if the way from
  // the URL to the path box and to the disk keeps all characters.
  const QString image = QDir(QString::fromStdString(dir.path().string()))
                            .filePath(QStringLiteral("Квиллейн 鳥の詩.smc"));
  WriteAll(image.toStdString(), Pattern(64));
  FormFixture f;
  QVERIFY(f.shownAndActive);
  QVERIFY(DragAndDrop(*f.form, {QUrl::fromLocalFile(image)}));
  QCOMPARE(f.Get<QLineEdit>("txbRomName")->text(), image);
  CheckModes(f, "rdbAll", false, {});
  // The drop must leave the focus alone, because the mode follows the focus.
  QCOMPARE(f.Focused(), QStringLiteral("rdbAll"));
  QVERIFY(f.Shown().isEmpty());  // No run started.
  // The folder holds the dropped file and nothing else, so no copy or output was written beside
  // it; section('/', -1) is the part after the last slash.
  QCOMPARE(dir.Names(), std::vector<std::string>{image.section('/', -1).toStdString()});
  QCOMPARE(ReadAll(image.toStdString()), Pattern(64));

  // "Find ROM..." opens on the dropped file, as if it had been chosen there.
  ModalAnswerer answerer;
  QString opensOn;
  answerer.Then([&](QWidget& window) {
    if (auto* dialog = qobject_cast<QFileDialog*>(&window)) {
      opensOn = dialog->selectedFiles().value(0);
    }
    PressKey(window, Qt::Key_Escape);
  });
  f.Click("btnFind");
  QCOMPARE(opensOn, image);
  QCOMPARE(answerer.Unexpected(), 0);
}

// Each row differs from the accepted case, one existing local file, in one respect. All of them
// must leave the start state as it was.
void MainFormTest::droppingAnythingElseChangesNothing_data() {
  QTest::addColumn<QStringList>("urls");  // "local:" names a path in the test's folder.
  QTest::newRow("a folder") << QStringList{"local:"};
  QTest::newRow("two files") << QStringList{"local:a.smc", "local:b.smc"};
  QTest::newRow("a missing file") << QStringList{"local:missing.smc"};
  QTest::newRow("a web address") << QStringList{"https://example.org/ff6.smc"};
  QTest::newRow("no address") << QStringList{};
}

void MainFormTest::droppingAnythingElseChangesNothing() {
  QFETCH(QStringList, urls);
  TempDir dir;
  const QDir folder(QString::fromStdString(dir.path().string()));
  // Both files are written for all rows, so "two files" is refused for their number and not
  // because one is missing.
  WriteAll(folder.filePath("a.smc").toStdString(), Pattern(16));
  WriteAll(folder.filePath("b.smc").toStdString(), Pattern(16));
  QList<QUrl> dropped;
  for (const QString& url : urls) {
    // "local:" is six characters long, so "local:a.smc" becomes a.smc in the folder, and "local:"
    // alone leaves an empty name, which stands for the folder itself.
    dropped << (url.startsWith("local:") ? QUrl::fromLocalFile(folder.filePath(url.mid(6)))
                                         : QUrl(url));
  }
  FormFixture f;
  QVERIFY(f.shownAndActive);
  QVERIFY(!DragAndDrop(*f.form, dropped));
  QCOMPARE(f.Get<QLineEdit>("txbRomName")->text(), QStringLiteral("ff6.smc"));
  CheckModes(f, "rdbAll", false, {});
  QVERIFY(f.Shown().isEmpty());
}

// Two equal images with the same name, one in the working directory and one in "sub", show which
// folder a bare "ff6.smc" means after the dialog was cancelled in "sub": the copy that changed is
// the one the run used.
void MainFormTest::findRomCancelledInAnotherFolderLeavesTheWorkingDirectory() {
  TempDir dir;
  const QDir folder(QString::fromStdString(dir.path().string()));
  folder.mkdir("sub");
  const Bytes original = Pattern(64 * 1024);  // Large enough to be an image.
  WriteAll(folder.filePath("ff6.smc").toStdString(), original);
  WriteAll(folder.filePath("sub/ff6.smc").toStdString(), original);
  const QString before = QDir::currentPath();
  // Comes before the window is made, so the window starts in this folder and its "ff6.smc" means
  // the copy here.
  QVERIFY(QDir::setCurrent(folder.path()));
  FormFixture f;
  QVERIFY(f.shownAndActive);

  // Into "sub" as a person goes there: its path and Enter; then Cancel.
  ModalAnswerer answerer;
  QString shownFolder;
  answerer.Then([&](QWidget& window) {
    auto* name = window.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* dialog = qobject_cast<QFileDialog*>(&window);
    if (name && dialog) {
      name->setText(folder.filePath("sub"));
      // A folder's path and Enter make the dialog go into the folder and stay open, so its
      // directory can be read before Escape closes it.
      QTest::keyClick(name, Qt::Key_Return);
      shownFolder = dialog->directory().path();
    }
    PressKey(window, Qt::Key_Escape);
  });
  f.Click("btnFind");
  QCOMPARE(shownFolder, folder.filePath("sub"));
  // Browsing must not have moved the working directory along with the dialog.
  QCOMPARE(QDir::currentPath(), folder.path());

  // Replaces the Yes the fixture starts with, before the run can ask anything.
  f.dialogs.answer = TAnswer::No;
  f.Click("btnPatch");
  // The working directory belongs to the whole process, so it is put back before the result is
  // checked; a failure below then cannot leave later tests in a temporary folder.
  QVERIFY(QDir::setCurrent(before));
  QCOMPARE(f.Shown().last(), QStringLiteral("information: ff6.smc patched succesfully"));
  // The two checks belong together: the first shows that a patch was written, the second that it
  // did not go to the copy in "sub".
  QVERIFY(ReadAll(folder.filePath("ff6.smc").toStdString()) != original);
  QCOMPARE(ReadAll(folder.filePath("sub/ff6.smc").toStdString()), original);
  QCOMPARE(answerer.Unexpected(), 0);
}

// Supplies main() with a QApplication, which the widgets need. The moc file has to be included
// after the class, because a class with Q_OBJECT in a source file gets its generated code from
// there.
QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
