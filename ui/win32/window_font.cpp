#include "ui/win32/window_font.h"

#include <commctrl.h>

#include <string>
#include <utility>

#include "platform/unicode-win32.h"
#include "ui/win32/dpi.h"
#include "ui/win32/window_text.h"

namespace quillane::win32 {
namespace {

/// A screen device context with `font` selected, put back as found when done.
class FontContext {
 public:
  explicit FontContext(HFONT font) : dc_(::GetDC(nullptr)), previous_(::SelectObject(dc_, font)) {}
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

/// The face `face` with characters `height` pixels high; `precision`
/// tells the system which of its forms to prefer (OUT_TT_ONLY_PRECIS: a
/// scalable one only) and `family` what to take where the face is missing.
OwnedFont CreateFontOfHeight(const wchar_t* face, int height, BYTE precision, BYTE family) {
  return OwnedFont(::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 precision, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | family, face));
}

/// True when `font` is drawn within a pixel of `height`: a face made of
/// bitmaps comes only in the few sizes it was drawn in, and the system
/// gives the nearest smaller one (under Wine, "MS Sans Serif" is drawn 16
/// pixels high whether 17 or 22 are asked for).
bool ReachesHeight(const OwnedFont& font, int height) {
  return font && CharacterHeight(font.get()) >= height - 1;
}

/// The scalable faces that stand for the design's "MS Sans Serif" where
/// that cannot be drawn at the size asked for, the first one there taken:
/// its TrueType form, which Windows itself substitutes for it, then Tahoma,
/// which Wine ships in its place (it has no face of the first name).
constexpr const wchar_t* kScalableStandIns[] = {L"Microsoft Sans Serif", L"Tahoma"};

/// The name of the face the system made `font` of.
std::wstring FaceOf(HFONT font) {
  FontContext context(font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(context.Get(), LF_FACESIZE, face);
  return face;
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
  if (kind != design::Kind::GroupBox &&
      ::SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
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

OwnedFont CreateDesignFont(int stretch, UINT dpi) {
  // The system makes a font's width only in whole pixels of its average
  // character, which at 8 points are steps of a sixth or so; the height
  // steps by single pixels, so the font is made smaller instead of narrower.
  // Rounded up, never below the narrowest stretch.
  const int pixels = Scaled(-design::kForm.fontHeight, dpi);
  const int height = (pixels * stretch + 99) / 100;
  OwnedFont designed = CreateFontOfHeight(Widen(design::kForm.fontName).c_str(), height,
                                          OUT_DEFAULT_PRECIS, FF_DONTCARE);
  if (ReachesHeight(designed, height)) return designed;
  for (const wchar_t* face : kScalableStandIns) {
    OwnedFont standIn = CreateFontOfHeight(face, height, OUT_TT_ONLY_PRECIS, FF_SWISS);
    if (standIn && ::lstrcmpiW(FaceOf(standIn.get()).c_str(), face) == 0 &&
        ReachesHeight(standIn, height)) {
      return standIn;
    }
  }
  // Neither is there: the nearest sans-serif face the system can scale, if
  // any, else the designed face at the nearest size it has.
  OwnedFont nearest =
      CreateFontOfHeight(kScalableStandIns[0], height, OUT_TT_ONLY_PRECIS, FF_SWISS);
  return ReachesHeight(nearest, height) ? std::move(nearest) : std::move(designed);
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
