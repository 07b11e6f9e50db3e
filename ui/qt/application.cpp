#include "ui/qt/application.h"

#include <QApplication>

#include "ui/qt/main_form.h"
#include "ui/qt/message_dialogs.h"
#include "ui/window_design.h"

// Resources in a static library are registered by hand, outside any namespace.
static void RegisterIconResource() {
  Q_INIT_RESOURCE(quillane);
}

namespace quillane::qt {
namespace {

QString& Title() {
  static QString title;
  return title;
}

}  // namespace

void SetApplicationTitle(std::string_view title) {
  Title() = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

QString ApplicationTitle() {
  return Title();
}

QIcon ProgramIcon() {
  static const bool registered = (RegisterIconResource(), true);
  (void)registered;
  QIcon icon;
  for (int size : kProgramIconSizes) {
    icon.addFile(QStringLiteral(":/icons/quillane-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

int RunApplication(QApplication& application) {
  SetApplicationTitle(design::kAppTitle);
  // The installed desktop entry, quillane.desktop, is the Wayland app id;
  // the application's name is the X11 window class (the entry's
  // StartupWMClass) whatever the program file is called. So the desktop
  // names the window after the entry and shows its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("quillane"));
  QCoreApplication::setApplicationName(QStringLiteral("quillane"));
  QApplication::setWindowIcon(ProgramIcon());
  try {
    TMainForm MainForm;
    MainForm.show();
    application.exec();
  } catch (const std::exception& error) {
    RealMessageDialogs().ShowError(error.what());
  }
  return 0;  // Closing the window is the only way out, and it ends well.
}

}  // namespace quillane::qt
