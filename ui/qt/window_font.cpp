#include "ui/qt/window_font.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QGroupBox>
#include <QWidget>
#include <algorithm>

#include "ui/caption_fit.h"
#include "ui/window_design.h"

namespace quillane::qt {
namespace {

QString DesignFamily() {
  const std::string_view name = design::kForm.fontName;
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

/// True when the caption of `control` fits its width as the style lays it out.
bool CaptionFits(const QWidget& control) {
  if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
    return group->minimumSizeHint().width() <= group->width();
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) {
    return button->sizeHint().width() <= button->width();
  }
  return true;  // An edit box holds the user's text, which may scroll.
}

bool AllCaptionsFit(const QWidget& window) {
  const auto controls = window.findChildren<QWidget*>();
  return std::all_of(controls.begin(), controls.end(),
                     [](const QWidget* control) { return CaptionFits(*control); });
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

void FitFontToCaptions(QWidget& window) {
  const QFont designed = DesignFont();
  // QFont's stretch is a percentage of the face's width, 100 as designed.
  const auto useStretch = [&](int stretch) {
    QFont font = designed;
    if (stretch != QFont::Unstretched) font.setStretch(stretch);
    window.setFont(font);
  };
  useStretch(design::FittingStretch([&](int stretch) {
    useStretch(stretch);
    return AllCaptionsFit(window);
  }));
}

}  // namespace quillane::qt
