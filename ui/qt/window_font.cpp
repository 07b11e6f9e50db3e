#include "ui/qt/window_font.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGroupBox>
#include <QWidget>

#include "ui/window_design.h"

namespace quillane::qt {
namespace {

QString DesignFamily() {
  const std::string_view name = design::kForm.fontName;
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

QFont DesignFont() {
  const design::Form& form = design::kForm;
  if (QFontDatabase::families().contains(DesignFamily(), Qt::CaseInsensitive)) {
    return QFont(DesignFamily(), form.fontPoints);
  }
  QFont font(QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(-form.fontHeight);
  return font;
}

bool CaptionFits(const QWidget& control) {
  if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
    return group->minimumSizeHint().width() <= group->width();
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    return button->sizeHint().width() <= button->width();
  }
  return true;  // An edit box holds the user's text, which may scroll.
}

}  // namespace quillane::qt
