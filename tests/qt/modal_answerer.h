// Answers the modal windows a test opens, from inside their event loop.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>

namespace quillane::test {

/// What a message box showed.
struct BoxSeen {
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;       ///< Their texts, from left to right.
  QString defaultButton;     ///< The text of the button Enter presses.
  bool buttonIcons = false;  ///< Some button shows an icon beside its text.
  bool applicationModal = false;
  bool owned = false;      ///< It has a parent window.
  bool centred = false;    ///< Its centre is the screen's, give or take a pixel.
  bool plainText = false;  ///< Its text is never read as markup.
};

/// Describes `box`, which is being shown.
BoxSeen Describe(const QMessageBox& box);

/// Sends a key press and release to the focused widget of `window`, or to
/// the window itself when nothing in it has the focus.
void PressKey(QWidget& window, Qt::Key key);

/// Hands each modal window that appears to the next queued step. A modal
/// window with no step left, or still open long after its step, is
/// rejected and counted, so that a test never hangs on it.
class ModalAnswerer : public QObject {
 public:
  using Step = std::function<void(QWidget&)>;

  ModalAnswerer();

  /// Queues the step for the next modal window.
  void Then(Step step) { steps_.push_back(std::move(step)); }

  /// Queues a step that records the next message box and presses `key` in it.
  void AnswerBox(BoxSeen& seen, Qt::Key key);

  /// Steps still waiting for their window.
  std::size_t Pending() const { return steps_.size(); }

  /// Modal windows that were not answered as planned.
  int Unexpected() const { return unexpected_; }

 private:
  void Poll();

  std::deque<Step> steps_;
  QPointer<QWidget> last_;
  QTimer timer_;
  QElapsedTimer sinceSeen_;
  bool answered_ = false;
  int unexpected_ = 0;
};

}  // namespace quillane::test
