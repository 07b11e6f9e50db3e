/*
 * Plays the user for modal windows whose callers are blocked until they close. A repeating timer
 * looks for the active modal widget and hands each new one the front step of the queue, once the
 * window is active or a second has passed. Box steps record what the box shows before pressing the
 * key that may close it. A dialog with no step left, or still open five seconds after it was first
 * seen, is counted and rejected, which lets its caller return.
 */
#include "tests/qt/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>

namespace quillane::test {

BoxSeen Describe(const QMessageBox& box) {
  BoxSeen seen;
  seen.caption = box.windowTitle();
  seen.text = box.text();
  seen.icon = box.icon();
  QList<QAbstractButton*> buttons = box.buttons();
  // buttons() promises no screen order, so the buttons are sorted by their left edges on the
  // screen.
  std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  for (QAbstractButton* button : buttons) {
    seen.buttons << button->text();
    seen.buttonIcons = seen.buttonIcons || !button->icon().isNull();
  }
  if (QPushButton* button = box.defaultButton()) seen.defaultButton = button->text();
  seen.applicationModal = box.windowModality() == Qt::ApplicationModal;
  seen.owned = box.parentWidget() != nullptr;
  const QPoint offset = box.frameGeometry().center() - box.screen()->availableGeometry().center();
  seen.centred = std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1;
  seen.plainText = box.textFormat() == Qt::PlainText;
  return seen;
}

void PressKey(QWidget& window, Qt::Key key) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == &window ? focus : &window, key);
}

ModalAnswerer::ModalAnswerer() {
  connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::Poll);
  timer_.start(5);
}

void ModalAnswerer::AnswerBox(BoxSeen& seen, Qt::Key key) {
  Then([&seen, key](QWidget& window) {
    if (auto* box = qobject_cast<QMessageBox*>(&window)) seen = Describe(*box);
    PressKey(window, key);
  });
}

namespace {

constexpr qint64 kActivationMs = 1000;  // Longest wait for a window to become active.
constexpr qint64 kPatienceMs = 5000;    // Longest a window may stay open after its step.

void Reject(QWidget& window) {
  if (auto* dialog = qobject_cast<QDialog*>(&window)) dialog->reject();
}

}  // namespace

void ModalAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  // The QPointer turns null when its window is deleted, so a new window at the same address still
  // counts as new.
  if (modal != last_) {
    last_ = modal;
    sinceSeen_.start();
    answered_ = false;
  }
  if (answered_) {
    if (sinceSeen_.elapsed() > kPatienceMs) {
      ++unexpected_;
      Reject(*modal);
    }
    return;
  }
  // Keys go where the user's would once the window is active.
  if (QApplication::activeWindow() != modal && sinceSeen_.elapsed() < kActivationMs) return;
  // Set before the step runs: a window gets one step, however many polls still find it open.
  answered_ = true;
  if (steps_.empty()) {
    ++unexpected_;
    Reject(*modal);
    return;
  }
  Step step = std::move(steps_.front());
  steps_.pop_front();
  step(*modal);
}

}  // namespace quillane::test
