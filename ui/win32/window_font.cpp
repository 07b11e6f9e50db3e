#include "ui/win32/window_font.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/unicode-win32.h"

namespace quillane::win32 {
namespace {

struct FontDeleter {
  void operator()(HFONT font) const { ::DeleteObject(font); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

/// A screen device context with `font` selected, put back as found when done.
class FontContext {
 public:
  explicit FontContext(HFONT font)
      : dc_(::GetDC(nullptr)), previous_(::SelectObject(dc_, font)) {}
  ~FontContext() {
    ::SelectObject(dc_, previous_);
    ::ReleaseDC(nullptr, dc_);
  }
  FontContext(const FontContext&) = delete;
  FontContext& operator=(const FontContext&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

HFONT CreateFontOfWidth(int width) {
  const design::Form& form = design::kForm;
  return ::CreateFontW(form.fontHeight, width, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Widen(form.fontName).c_str());
}

std::wstring CaptionOf(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

/// The caption's width in the control's font, and that font's average
/// character width, which the system uses for margins.
SIZE TextWidthAndMargin(HWND control) {
  FontContext context(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::wstring caption = CaptionOf(control);
  SIZE text{};
  ::GetTextExtentPoint32W(context.Get(), caption.c_str(), static_cast<int>(caption.size()), &text);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(context.Get(), &metrics);
  return {text.cx, metrics.tmAveCharWidth};
}

/// The width a button-like control needs for its caption, by its own
/// measure where the system's controls give one.
int NeededWidth(HWND control, design::Kind kind) {
  SIZE ideal{};
  if (kind != design::Kind::GroupBox && ::SendMessageW(control, BCM_GETIDEALSIZE, 0,
                                                       reinterpret_cast<LPARAM>(&ideal))) {
    return ideal.cx;
  }
  const SIZE measured = TextWidthAndMargin(control);
  const int margins = 2 * measured.cy;
  if (kind == design::Kind::CheckBox || kind == design::Kind::RadioButton) {
    return measured.cx + ::GetSystemMetrics(SM_CXMENUCHECK) + margins / 2;
  }
  return measured.cx + margins;
}

}  // namespace

HFONT CreateDesignFont(int stretch) {
  if (stretch == 100) return CreateFontOfWidth(0);  // The face's own width.
  const UniqueFont designed(CreateFontOfWidth(0));
  TEXTMETRICW metrics{};
  {
    FontContext context(designed.get());
    ::GetTextMetricsW(context.Get(), &metrics);
  }
  return CreateFontOfWidth(std::max(1, ::MulDiv(metrics.tmAveCharWidth, stretch, 100)));
}

bool CaptionFits(HWND control, design::Kind kind) {
  if (kind == design::Kind::EditBox) return true;
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  return NeededWidth(control, kind) <= bounds.right - bounds.left;
}

}  // namespace quillane::win32
