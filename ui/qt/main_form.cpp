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
#include <optional>
#include <string>
#include <string_view>

#include "patchset/builtin_patches.h"
#include "ui/qt/application.h"
#include "ui/qt/dropped_file.h"
#include "ui/qt/group_frame.h"
#include "ui/qt/message_dialogs.h"
#include "ui/qt/open_dialog.h"
#include "ui/qt/window_font.h"

namespace quillane::qt {
namespace {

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

}  // namespace

class TMainForm::TControls final : public window::TFormControls {
 public:
  explicit TControls(TMainForm& form) : FForm(form), FDesignFont(DesignFont()) {}

  void CreateControl(const design::Control& control) override {
    QWidget& parent = control.parent.empty() ? FForm : FForm.Named(control.parent);
    QWidget* widget = NewWidget(control, parent);
    widget->setObjectName(FromView(control.name));
    // No layout: the geometry is absolute and stays put when the window is resized.
    widget->setGeometry(control.left, control.top, control.width, control.height);
    widget->setEnabled(control.enabled);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setChecked(control.checked);
      const std::string_view name = control.name;
      TMainForm& form = FForm;
      QObject::connect(button, &QAbstractButton::clicked, &form,
                       [&form, name] { form.FPresenter.ControlClicked(name); });
    }
    if (control.kind != design::Kind::GroupBox) {
      // A control without a tab stop still takes the focus from a click or,
      // for a radio button, from the arrow keys.
      widget->setFocusPolicy(control.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if (!control.hint.empty()) widget->setProperty(kHintProperty, FromView(control.hint));
    // A file dropped onto the path box is the window's to take, not text to insert.
    if (control.kind == design::Kind::EditBox) widget->setAcceptDrops(false);
    widget->installEventFilter(&FForm);
    // Qt moves the tab stop of the mode buttons to whichever has the focus,
    // which is always the chosen one.
    if (FLastMade) QWidget::setTabOrder(FLastMade, widget);
    FLastMade = widget;
  }

  std::string Text(std::string_view name) const override {
    QWidget& control = FForm.Named(name);
    if (auto* edit = qobject_cast<QLineEdit*>(&control)) return edit->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
      return button->text().toStdString();
    }
    if (auto* group = qobject_cast<QGroupBox*>(&control)) return group->title().toStdString();
    return {};
  }

  void SetText(std::string_view name, const std::string& text) override {
    if (auto* edit = qobject_cast<QLineEdit*>(&FForm.Named(name))) {
      edit->setText(QString::fromStdString(text));
    }
  }

  bool IsChecked(std::string_view name) const override {
    auto* button = qobject_cast<QAbstractButton*>(&FForm.Named(name));
    return button && button->isChecked();
  }

  void SetChecked(std::string_view name, bool checked) override {
    if (auto* button = qobject_cast<QAbstractButton*>(&FForm.Named(name))) {
      button->setChecked(checked);
    }
  }

  void SetEnabled(std::string_view name, bool enabled) override {
    FForm.Named(name).setEnabled(enabled);
  }

  bool CanFocus(std::string_view name) const override {
    const QWidget& control = FForm.Named(name);
    return control.isEnabled() && control.isVisible();
  }

  void Focus(std::string_view name) override { FForm.Named(name).setFocus(Qt::OtherFocusReason); }

  void UseFont(int stretch) override {
    // QFont's stretch is a percentage of the face's width, 100 as designed.
    QFont font = FDesignFont;
    if (stretch != QFont::Unstretched) font.setStretch(stretch);
    FForm.setFont(font);
  }

  bool CaptionFits(std::string_view name) const override {
    return qt::CaptionFits(FForm.Named(name));
  }

  std::optional<std::string> ChooseFile(const std::string& file) override {
    FForm.ofdRomFile->SetFileName(QString::fromStdString(file));
    if (!FForm.ofdRomFile->Execute()) return std::nullopt;
    return FForm.ofdRomFile->FileName().toStdString();
  }

  void ShowAbout(std::string_view caption, std::string_view text) override {
    ShowOkBox(&FForm, QMessageBox::NoIcon, FromView(caption), FromView(text));
  }

 private:
  TMainForm& FForm;
  QFont FDesignFont;
  QWidget* FLastMade = nullptr;  ///< The control made last, before the next in tab order.
};

TMainForm::TMainForm()
    : TMainForm(RunServices{RealMessageDialogs(), RealFileSystem(), BuiltinPatches()}) {}

TMainForm::TMainForm(RunServices services)
    : FControls(std::make_unique<TControls>(*this)), FPresenter(*FControls, services) {
  SetUpWindow();
  ofdRomFile = std::make_unique<TOpenDialog>(*this, design::kOpenDialog);
  FPresenter.Build();
  // The focus is there when the window is first shown, and the control's
  // enter handler runs then.
  if (const std::string_view first = FPresenter.FirstFocus(); !first.empty()) {
    Named(first).setFocus(Qt::TabFocusReason);
  }
  PlaceFrameAsDesigned(dynamic_cast<QGroupBox&>(Named("grpSpecific")));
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
  // The designed outer size less the designed frame is the client area the
  // controls were placed in; the window system draws its own frame around it.
  resize(form.width - 2 * form.border, form.height - 2 * form.border - form.titleBar);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  setAcceptDrops(true);
}

QWidget& TMainForm::Named(std::string_view name) const {
  QWidget* widget = findChild<QWidget*>(FromView(name));
  if (!widget) throw Exception("No control " + std::string(name));
  return *widget;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  const std::string name = watched->objectName().toStdString();
  if (event->type() == QEvent::FocusIn) FPresenter.ControlEntered(name);
  if (event->type() == QEvent::KeyPress) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    switch (key.key()) {
      case Qt::Key_Down:
      case Qt::Key_Right:
        return FPresenter.ArrowKey(name, true);
      case Qt::Key_Up:
      case Qt::Key_Left:
        return FPresenter.ArrowKey(name, false);
      default:
        return false;
    }
  }
  return QWidget::eventFilter(watched, event);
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
  FPresenter.ChooseRomFile(path.toStdString());
  event->acceptProposedAction();
}

}  // namespace quillane::qt
