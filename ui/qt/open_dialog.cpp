#include "ui/qt/open_dialog.h"

#include <QFileDialog>

namespace quillane::qt {
namespace {

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// The filter as Qt reads it. "*.*" means every file on Windows, names
/// without a dot included, so here it becomes "*"; the name is shown alone.
QString NameFilter(const design::OpenDialog& design) {
  const QString pattern =
      design.filterPattern == "*.*" ? QStringLiteral("*") : FromView(design.filterPattern);
  return FromView(design.filterName) + QStringLiteral(" (") + pattern + QLatin1Char(')');
}

}  // namespace

TOpenDialog::TOpenDialog(QWidget& owner, const design::OpenDialog& design)
    : FOwner(owner), FDesign(design), FFileName(FromView(design.initialFile)) {}

bool TOpenDialog::Execute() {
  QFileDialog dialog(&FOwner);
  dialog.setObjectName(FromView(FDesign.name));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Qt's dialogs have no read-only check box to hide; an existing file
  // means an existing folder too.
  dialog.setFileMode(FDesign.fileMustExist || FDesign.pathMustExist ? QFileDialog::ExistingFile
                                                                    : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(NameFilter(FDesign));
  dialog.setSizeGripEnabled(FDesign.resizable);
  dialog.selectFile(FFileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  FFileName = dialog.selectedFiles().constFirst();
  return true;
}

}  // namespace quillane::qt
