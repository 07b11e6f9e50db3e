#include "ui/qt/dropped_file.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace quillane::qt {

QString DroppedFile(const QMimeData& data) {
  if (!data.hasUrls()) return {};
  const QList<QUrl> urls = data.urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  const QFileInfo file(urls.front().toLocalFile());
  return file.isFile() ? file.absoluteFilePath() : QString();
}

}  // namespace quillane::qt
