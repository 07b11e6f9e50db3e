#include "ui/qt/group_frame.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quillane::qt {
namespace {

/// How far the group may rise before it reaches the lowest bottom of the
/// window's other controls that stand above it and share its columns.
int RoomAbove(const QGroupBox& group) {
  const QWidget* parent = group.parentWidget();
  if (!parent) return 0;
  int room = group.y();
  for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (other == &group) continue;
    const QRect rect = other->geometry();
    const bool sharesColumns = rect.right() >= group.x() && rect.left() <= group.geometry().right();
    if (sharesColumns && rect.bottom() < group.y()) {
      room = std::min(room, group.y() - rect.bottom() - 1);
    }
  }
  return room;
}

}  // namespace

int FrameTopLine(QGroupBox& group) {
  const qreal scale = group.devicePixelRatioF();
  QImage image(group.size() * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  const QColor background = group.palette().color(group.backgroundRole());
  image.fill(background);
  {
    QPainter painter(&image);
    group.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
  }
  // Right of the caption, the first row that is not the background.
  const int column = image.width() - 1 - static_cast<int>(std::ceil(12 * scale));
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixelColor(column, y) != background) return static_cast<int>(y / scale);
  }
  return 0;
}

void PlaceFrameAsDesigned(QGroupBox& group) {
  // Windows draws the line through the middle of the caption's line of text.
  const int designedLine = QFontMetrics(group.font()).height() / 2;
  const int rise = std::min(FrameTopLine(group) - designedLine, RoomAbove(group));
  if (rise <= 0) return;
  const QList<QWidget*> children = group.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  group.setGeometry(group.x(), group.y() - rise, group.width(), group.height() + rise);
  for (QWidget* child : children) child->move(child->x(), child->y() + rise);
}

}  // namespace quillane::qt
