#include "ui/win32/message_dialogs.h"

#include <windows.h>

#include "platform/unicode-win32.h"
#include "ui/window_design.h"

namespace quillane::win32 {
namespace {

constexpr UINT kModal = MB_TASKMODAL | MB_SETFOREGROUND;

/// Shows a message box and then gives the activation back to the window
/// that had it, which a box without an owner leaves to the system.
int Show(const std::string& text, std::string_view caption, UINT type) {
  HWND previous = ::GetActiveWindow();
  int answer = ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), type | kModal);
  if (previous && ::IsWindow(previous)) ::SetForegroundWindow(previous);
  return answer;
}

class MessageDialogs : public RunDialogs {
 public:
  void ShowInformation(const std::string& text) override {
    Show(text, design::kMessages.informationCaption, MB_OK);
  }

  TAnswer Confirm(const std::string& question) override {
    // The system's own Yes, No and Cancel: the design's, in the system's language.
    switch (Show(question, design::kMessages.confirmCaption,
                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON1)) {
      case IDYES:
        return TAnswer::Yes;
      case IDNO:
        return TAnswer::No;
      default:
        return TAnswer::Cancel;  // Cancel, Escape or the close box.
    }
  }

  void ShowError(const std::string& text) override {
    Show(text, design::kMessages.errorCaption, MB_OK | MB_ICONERROR);
  }
};

}  // namespace

RunDialogs& SystemMessageDialogs() {
  static MessageDialogs dialogs;  // Holds nothing: every box is the system's.
  return dialogs;
}

}  // namespace quillane::win32
