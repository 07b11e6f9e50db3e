// quillane: the window on Qt. No command-line argument is read, not even
// Qt's own options.
#include <QApplication>

#include "ui/qt/application.h"

int main(int, char** argv) {
  int argumentCount = 1;  // The program's name alone.
  QApplication application(argumentCount, argv);
  return quillane::qt::RunApplication(application);
}
