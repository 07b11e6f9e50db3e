// The window at the desktop's scale factor (QT_SCALE_FACTOR, set by CTest:
// 1, 1.5 and 2): every caption fits, no control overlaps another, and the
// fix boxes lie inside their group's frame with room below its top line.
// What is drawn is measured in the window's own pixels, as a person sees it.
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>
#include <algorithm>
#include <optional>
#include <vector>

#include "tests/qt/form_fixture.h"
#include "tests/window_figures.h"
#include "ui/window_design.h"

using namespace quillane;
using namespace quillane::test;

namespace {

/// The rows of `image` between `top` and `bottom` (device pixels, both
/// included) in which some pixel of the columns `left` to `right` differs
/// from `background`.
std::vector<int> InkedRows(const QImage& image, int left, int right, int top, int bottom,
                           QRgb background) {
  std::vector<int> rows;
  for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
    for (int x = std::max(left, 0); x <= std::min(right, image.width() - 1); ++x) {
      if (image.pixel(x, y) != background) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

/// The width the style leaves for a button's caption.
int ButtonCaptionRoom(QAbstractButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<QCheckBox*>(&button)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<QRadioButton*>(&button)) contents = QStyle::SE_RadioButtonContents;
  return button.style()->subElementRect(contents, &option, &button).width();
}

/// The group of fixes drawn alone, at the window's scale.
struct DrawnGroup {
  QImage image;
  double scale = 1;
  int frameTop = -1;     ///< Device row of the frame's top line.
  int frameBottom = -1;  ///< Device row of its bottom line.
  QRgb inside = 0;       ///< The colour inside the frame, where nothing is drawn.

  explicit DrawnGroup(QGroupBox& group) {
    image = group.grab().toImage();
    scale = image.devicePixelRatio();
    // Right of the caption the first row that is not the window's colour is
    // the frame's top line.
    const int column = image.width() - static_cast<int>(12 * scale);
    const QRgb window = image.pixel(column, 0);
    for (int y = 0; y < image.height() && frameTop < 0; ++y) {
      if (image.pixel(column, y) != window) frameTop = y;
    }
    for (int y = image.height() - 1; y > frameTop && frameBottom < 0; --y) {
      if (image.pixel(column, y) != window) frameBottom = y;
    }
    // Well inside the frame, right of the fix boxes and between the rows.
    inside = image.pixel(column, frameTop + static_cast<int>(8 * scale));
  }

  /// The device rows inside the frame in which `box` draws its mark or caption.
  std::pair<int, int> InkOf(const QWidget& box) const {
    const QRect area(box.geometry().topLeft() * scale, box.size() * scale);
    const std::vector<int> rows =
        InkedRows(image, area.left(), area.right(), std::max(area.top(), frameTop + 1),
                  std::min(area.bottom(), frameBottom - 1), inside);
    if (rows.empty()) return {-1, -1};
    return {rows.front(), rows.back()};
  }
};

}  // namespace

class WindowScalingTest : public QObject {
  Q_OBJECT

 private slots:
  void runsAtTheScaleAsked();
  void everyCaptionFits();
  void noControlOverlapsAnother();
  void fixBoxesLieInsideTheFrameWithRoomBelowItsLine();
};

void WindowScalingTest::runsAtTheScaleAsked() {
  FormFixture f;
  QVERIFY(f.shownAndActive);
  const double asked = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
  QCOMPARE(f.form->devicePixelRatio(), asked);
  // The design stays in its own pixels: the window's size does not change.
  QCOMPARE(f.form->size(), QSize(kFormWidth - 8, kFormHeight - 8 - 19));
}

void WindowScalingTest::everyCaptionFits() {
  FormFixture f;
  for (const design::Control& control : design::kControls) {
    QWidget* widget = f.Get(std::string(control.name).c_str());
    QVERIFY(widget);
    const QFontMetrics metrics(widget->font(), widget);
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      const QRect label =
          group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      QVERIFY2(label.right() < group->width() - label.left(), qPrintable(group->title()));
      QVERIFY(metrics.horizontalAdvance(group->title()) <= label.width());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      const int width = metrics.horizontalAdvance(button->text());
      const int room = ButtonCaptionRoom(*button);
      QVERIFY2(width <= room, qPrintable(QStringLiteral("%1: \"%2\" takes %3 pixels of %4")
                                             .arg(button->objectName(), button->text())
                                             .arg(width)
                                             .arg(room)));
      QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->objectName()));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      QVERIFY(metrics.horizontalAdvance(edit->text()) < edit->width());
    }
  }
}

void WindowScalingTest::noControlOverlapsAnother() {
  FormFixture f;
  // Every control in the window's coordinates, with its parent's name.
  struct Placed {
    QString name, parent;
    QRect rect;
  };
  std::vector<Placed> placed;
  for (const design::Control& control : design::kControls) {
    QWidget* widget = f.Get(std::string(control.name).c_str());
    placed.push_back({widget->objectName(), widget->parentWidget()->objectName(),
                      QRect(widget->mapTo(f.form.get(), QPoint()), widget->size())});
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    QVERIFY2(f.form->rect().contains(placed[i].rect), qPrintable(placed[i].name));
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      const Placed& a = placed[i];
      const Placed& b = placed[j];
      // A child lies within its parent: that is not an overlap.
      if (a.parent == b.name || b.parent == a.name) continue;
      QVERIFY2(!a.rect.intersects(b.rect), qPrintable(a.name + " overlaps " + b.name));
    }
  }
}

void WindowScalingTest::fixBoxesLieInsideTheFrameWithRoomBelowItsLine() {
  FormFixture f;
  // The boxes are drawn as they are when the user may tick them.
  f.Click("rdbSpecific");
  auto* group = f.Get<QGroupBox>("grpSpecific");
  QVERIFY(group->isEnabled());
  const DrawnGroup drawn(*group);
  QVERIFY2(drawn.frameTop > 0, "no frame line found");

  std::vector<std::pair<int, int>> ink;
  // Each box, its whole rectangle, between the frame's top and bottom lines.
  for (const char* name : kFixBoxes) {
    QWidget* box = f.Get(name);
    const QRect rect(box->geometry().topLeft() * drawn.scale, box->size() * drawn.scale);
    QVERIFY2(rect.top() > drawn.frameTop && rect.bottom() < drawn.frameBottom,
             qPrintable(QStringLiteral("%1 at device rows %2 to %3, the frame's lines at %4 and %5")
                            .arg(name)
                            .arg(rect.top())
                            .arg(rect.bottom())
                            .arg(drawn.frameTop)
                            .arg(drawn.frameBottom)));
    ink.push_back(drawn.InkOf(*box));
    QVERIFY2(ink.back().first >= 0, name);
  }
  // The rows as far apart as they are drawn, at the least.
  int rowGap = drawn.image.height();
  for (std::size_t i = 1; i < ink.size(); ++i) {
    QVERIFY2(ink[i].first > ink[i - 1].second, kFixBoxes[i]);
    rowGap = std::min(rowGap, ink[i].first - ink[i - 1].second);
  }
  // The first box begins below the frame's top line, no closer to it than
  // the rows are to each other; the last ends above the frame's bottom.
  const int belowLine = ink.front().first - drawn.frameTop;
  QVERIFY2(belowLine >= rowGap,
           qPrintable(QStringLiteral("\"Cayenne (Cyan) fix\" is drawn %1 device pixels below "
                                     "the frame's top line, the rows %2 apart (scale %3)")
                          .arg(belowLine)
                          .arg(rowGap)
                          .arg(drawn.scale)));
  QVERIFY(ink.back().second < drawn.frameBottom);
}

QTEST_MAIN(WindowScalingTest)
#include "window_scaling_test.moc"
