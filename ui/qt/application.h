// Start-up of the Qt program and what the whole program shares: its title
// and its icon.
#pragma once

#include <QIcon>
#include <QString>
#include <string_view>

class QApplication;

namespace quillane::qt {

/// Names the program: the information messages take it as their caption.
/// Unlike Qt's display name, it is not appended to every window's caption.
void SetApplicationTitle(std::string_view title);

/// The title set by SetApplicationTitle; empty before.
QString ApplicationTitle();

/// The sizes the icon is drawn at, in pixels: the desktop's icon sizes.
inline constexpr int kProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

/// The program's icon at every size of kProgramIconSizes, built into the program.
QIcon ProgramIcon();

/// Start-up: sets the application title (design::kAppTitle), shows the one window `MainForm`
/// and runs the event loop until that window closes; then gives 0.
int RunApplication(QApplication& application);

}  // namespace quillane::qt
