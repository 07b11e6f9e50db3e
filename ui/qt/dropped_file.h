// What a drop onto the window carries, as the path box would take it.
#pragma once

#include <QString>

class QMimeData;

namespace quillane::qt {

/// The full path of the one local file that `data` carries; empty when it
/// carries a folder, several URLs, anything but a local file's URL, or none.
QString DroppedFile(const QMimeData& data);

}  // namespace quillane::qt
