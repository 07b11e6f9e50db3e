// quillane: the window on Qt. No command-line argument is read, not even
// Qt's own options.
#include <QApplication>

#include "platform/standard_streams.h"
#include "ui/qt/application.h"

int main(int, char** argv) {
  // Before the toolkit opens its first file or socket: what it writes to a
  // standard stream the program was started without goes nowhere.
  quillane::OpenMissingStandardStreams();
  int argumentCount = 1;  // The program's name alone.
  QApplication application(argumentCount, argv);
  return quillane::qt::RunApplication(application);
}
