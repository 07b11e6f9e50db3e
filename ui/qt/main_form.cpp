#include "ui/qt/main_form.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <string>
#include <vector>

#include "patchset/patchset.h"
#include "ui/arrow_keys.h"
#include "ui/qt/application.h"
#include "ui/qt/dropped_file.h"
#include "ui/qt/group_frame.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/open_dialog.h"
#include "ui/qt/window_font.h"

namespace quillane::qt {
namespace {

// The designed outer size less a 4-pixel sizing border and a 19-pixel title
// bar is the client area the controls were placed in; the window system
// draws its own frame around it.
constexpr int kBorder = 4;
constexpr int kTitleBar = 19;

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A widget of the control's kind, showing its caption.
QWidget* NewWidget(const design::Control& control, QWidget& parent) {
  const QString caption = FromView(control.caption);
  switch (control.kind) {
    case design::Kind::GroupBox:
      return new QGroupBox(caption, &parent);
    case design::Kind::CheckBox:
      return new QCheckBox(caption, &parent);
    case design::Kind::RadioButton:
      return new QRadioButton(caption, &parent);
    case design::Kind::EditBox:
      return new QLineEdit(caption, &parent);
    case design::Kind::Button: {
      auto* button = new QPushButton(caption, &parent);
      button->setAutoDefault(true);  // Enter presses the focused button.
      return button;
    }
  }
  throw Exception("Unknown kind of control " + std::string(control.name));
}

/// The controls of `parent` ("" for the window), by tab order.
std::vector<const design::Control*> ChildrenOf(std::string_view parent) {
  std::vector<const design::Control*> children;
  for (const design::Control& control : design::kControls) {
    if (control.parent == parent) children.push_back(&control);
  }
  std::stable_sort(
      children.begin(), children.end(),
      [](const design::Control* a, const design::Control* b) { return a->tabOrder < b->tabOrder; });
  return children;
}

/// Every control in the order Tab visits them: a parent's children come
/// where the parent stands.
void AppendTabChain(std::string_view parent, std::vector<const design::Control*>& chain) {
  for (const design::Control* control : ChildrenOf(parent)) {
    chain.push_back(control);
    AppendTabChain(control->name, chain);
  }
}

template <typename T>
T* Named(const QWidget& form, const char* name) {
  T* widget = form.findChild<T*>(QString::fromLatin1(name));
  if (!widget) throw Exception("No control " + std::string(name));
  return widget;
}

}  // namespace

TMainForm::TMainForm()
    : TMainForm(RunServices{RealMessageDialogs(), RealFileSystem(), BuiltinPatches()}) {}

TMainForm::TMainForm(RunServices services) : FServices(services) {
  SetUpWindow();
  for (const design::Control& control : design::kControls) {
    ConnectEvent(*CreateControl(control), control);
  }
  FindControls();
  ofdRomFile = std::make_unique<TOpenDialog>(*this, design::kOpenDialog);
  SetTabOrder();
  FitFontToCaptions(*this);
  PlaceFrameAsDesigned(*grpSpecific);
}

TMainForm::~TMainForm() = default;

void TMainForm::SetUpWindow() {
  const design::Form& form = design::kForm;
  setObjectName(FromView(form.name));
  setWindowTitle(FromView(form.caption));
  // The system menu and the close box; no minimize or maximize button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowIcon(ProgramIcon());
  move(form.left, form.top);
  resize(form.width - 2 * kBorder, form.height - 2 * kBorder - kTitleBar);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  setAcceptDrops(true);
}

QWidget* TMainForm::CreateControl(const design::Control& control) {
  QWidget& parent =
      control.parent.empty() ? *this : *Named<QWidget>(*this, std::string(control.parent).c_str());
  QWidget* widget = NewWidget(control, parent);
  widget->setObjectName(FromView(control.name));
  // No layout: the geometry is absolute and stays put when the window is resized.
  widget->setGeometry(control.left, control.top, control.width, control.height);
  widget->setEnabled(control.enabled);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setChecked(control.checked);
  if (control.kind != design::Kind::GroupBox) {
    // A control without a tab stop still takes the focus from a click or,
    // for a radio button, from the arrow keys.
    widget->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  if (!control.hint.empty()) widget->setProperty(kHintProperty, FromView(control.hint));
  // A file dropped onto the path box is the window's to take, not text to insert.
  if (control.kind == design::Kind::EditBox) widget->setAcceptDrops(false);
  return widget;
}

void TMainForm::ConnectEvent(QWidget& widget, const design::Control& control) {
  // Every control but the path box, whose arrows move the cursor, keeps
  // the arrow keys within its group.
  if (control.kind != design::Kind::EditBox) widget.installEventFilter(this);
  if (control.event == design::Event::None) return;
  const std::string slot = std::string(control.handler) + "()";
  if (metaObject()->indexOfSlot(slot.c_str()) < 0) {
    throw Exception("No handler " + std::string(control.handler));
  }
  if (control.event == design::Event::Enter) return;  // Seen by eventFilter.
  auto* button = qobject_cast<QAbstractButton*>(&widget);
  if (!button) throw Exception("Only a button can be clicked: " + std::string(control.name));
  const std::string_view handler = control.handler;
  connect(button, &QAbstractButton::clicked, this, [this, handler] { RunHandler(handler); });
}

void TMainForm::FindControls() {
  chbCyan = Named<QCheckBox>(*this, "chbCyan");
  grpSpecific = Named<QGroupBox>(*this, "grpSpecific");
  rdbAll = Named<QRadioButton>(*this, "rdbAll");
  rdbSpecific = Named<QRadioButton>(*this, "rdbSpecific");
  txbRomName = Named<QLineEdit>(*this, "txbRomName");
  btnFind = Named<QPushButton>(*this, "btnFind");
  btnPatch = Named<QPushButton>(*this, "btnPatch");
  btnAbout = Named<QPushButton>(*this, "btnAbout");
  rdbNoFixes = Named<QRadioButton>(*this, "rdbNoFixes");
  chbEquip = Named<QCheckBox>(*this, "chbEquip");
  chbEvade = Named<QCheckBox>(*this, "chbEvade");
  chbRipple = Named<QCheckBox>(*this, "chbRipple");
  chbVanish = Named<QCheckBox>(*this, "chbVanish");
  btnHelp = Named<QPushButton>(*this, "btnHelp");
}

void TMainForm::SetTabOrder() {
  std::vector<const design::Control*> chain;
  AppendTabChain("", chain);
  QWidget* previous = nullptr;
  QWidget* first = nullptr;
  for (const design::Control* control : chain) {
    QWidget* widget = Named<QWidget>(*this, std::string(control->name).c_str());
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
    if (!first && control->tabStop && widget->isEnabledTo(this)) first = widget;
  }
  // Qt moves the tab stop of the mode buttons to whichever has the focus,
  // which is always the chosen one. The first control in tab order that
  // takes the focus has it when the window is first shown, and its enter
  // handler runs then.
  if (first) first->setFocus(Qt::TabFocusReason);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const std::string name = watched->objectName().toStdString();
  const design::Control& control = design::ControlNamed(name);
  if (event->type() == QEvent::FocusIn && control.event == design::Event::Enter) {
    RunHandler(control.handler);
  }
  if (event->type() == QEvent::KeyPress) {
    return MoveByArrowKey(control, static_cast<QKeyEvent&>(*event));
  }
  return QWidget::eventFilter(watched, event);
}

bool TMainForm::MoveByArrowKey(const design::Control& from, const QKeyEvent& key) {
  bool forward = false;
  switch (key.key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
      forward = true;
      break;
    case Qt::Key_Up:
    case Qt::Key_Left:
      break;
    default:
      return false;
  }
  if (key.modifiers() & ~Qt::KeypadModifier) return false;
  const std::string_view next = design::NextInArrowGroup(from.name, forward, [this](auto name) {
    const QWidget* widget = Named<QWidget>(*this, std::string(name).c_str());
    return widget->isEnabled() && widget->isVisible();
  });
  if (next == from.name) return true;  // The focus stays; nothing else happens.
  auto* button = Named<QAbstractButton>(*this, std::string(next).c_str());
  button->setFocus(Qt::OtherFocusReason);
  // A mode button is chosen by the key that brought it the focus.
  if (design::ControlNamed(next).kind == design::Kind::RadioButton) button->setChecked(true);
  return true;
}

void TMainForm::RunHandler(std::string_view name) {
  // No exception may unwind through Qt's event delivery.
  try {
    QMetaObject::invokeMethod(this, std::string(name).c_str(), Qt::DirectConnection);
  } catch (const std::exception& error) {
    FServices.dialogs.ShowError(error.what());
  }
}

void TMainForm::rdbSpecificEnter() {
  rdbSpecific->setChecked(true);
  SetPatchGroupEnabled(true);
}

void TMainForm::rdbAllEnter() {
  rdbAll->setChecked(true);
  SetPatchGroupEnabled(false);
}

void TMainForm::rdbNoFixesEnter() {
  SetPatchGroupEnabled(false);
}

void TMainForm::btnHelpClick() {
  FServices.dialogs.ShowInformation(std::string(design::kHelpText));
}

void TMainForm::btnFindClick() {
  if (ofdRomFile->Execute()) ChooseRomFile(ofdRomFile->FileName());
}

void TMainForm::ChooseRomFile(const QString& path) {
  ofdRomFile->SetFileName(path);
  txbRomName->setText(path);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* event) {
  if (!DroppedFile(*event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(*event->mimeData());
  if (path.isEmpty()) return;
  ChooseRomFile(path);
  event->acceptProposedAction();
}

void TMainForm::btnPatchClick() {
  RunPatch();
}

void TMainForm::btnAboutClick() {
  ShowOkBox(this, QMessageBox::NoIcon, FromView(design::kAboutCaption),
            FromView(design::kAboutText));
}

void TMainForm::SetPatchGroupEnabled(bool Enabled) {
  grpSpecific->setEnabled(Enabled);
  for (QWidget* child : grpSpecific->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->setEnabled(Enabled);
  }
}

void TMainForm::RunPatch() {
  quillane::RunPatch(ReadState(), FServices.dialogs, FServices.files, FServices.patches);
}

TRunState TMainForm::ReadState() const {
  TRunState state;
  state.RomName = txbRomName->text().toStdString();
  state.SpecificChecked = rdbSpecific->isChecked();
  state.AllChecked = rdbAll->isChecked();
  for (QWidget* child : grpSpecific->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (auto* box = qobject_cast<QCheckBox*>(child)) {
      state.Fixes.push_back(
          {box->isChecked(), box->property(kHintProperty).toString().toStdString()});
    }
  }
  return state;
}

}  // namespace quillane::qt
