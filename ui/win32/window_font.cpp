#include "ui/win32/window_font.h"

#include <commctrl.h>

#include <string>

#include "platform/unicode-win32.h"
#include "ui/win32/dpi.h"
#include "ui/win32/window_text.h"

namespace quillane::win32 {
namespace {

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

/// The design's face with characters `height` pixels high; `precision`
/// tells the system which of its forms to prefer (OUT_TT_PRECIS: the
/// scalable one).
HFONT CreateFontOfHeight(int height, BYTE precision) {
  const design::Form& form = design::kForm;
  return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       precision, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, Widen(form.fontName).c_str());
}

/// The caption's width in the control's font, and that font's average
/// character width, which the system uses for margins.
SIZE TextWidthAndMargin(HWND control) {
  FontContext context(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::wstring caption = WindowTextOf(control);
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
    return measured.cx + SystemMetricAt(SM_CXMENUCHECK, DpiOf(control)) + margins / 2;
  }
  return measured.cx + margins;
}

}  // namespace

HFONT CreateDesignFont(int stretch, UINT dpi) {
  // The system makes a font's width only in whole pixels of its average
  // character, which at 8 points are steps of a sixth or so; the height
  // steps by single pixels, so the font is made smaller instead of narrower.
  // Rounded up, never below the narrowest stretch.
  const int pixels = Scaled(-design::kForm.fontHeight, dpi);
  const int height = (pixels * stretch + 99) / 100;
  return CreateFontOfHeight(height, OUT_DEFAULT_PRECIS);
}

int CharacterHeight(HFONT font) {
  FontContext context(font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(context.Get(), &metrics);
  return metrics.tmHeight - metrics.tmInternalLeading;
}

bool CaptionFits(HWND control, design::Kind kind) {
  if (kind == design::Kind::EditBox) return true;
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  return NeededWidth(control, kind) <= bounds.right - bounds.left;
}

}  // namespace quillane::win32
