// The window's pixels per inch. The design is in pixels at 96 per inch; the
// program tells the system that it scales itself, so that on a monitor set
// to 150 % it is drawn sharp at 150 % instead of stretched. The system's
// functions for this are looked up when the program runs, so that it still
// starts on systems that lack them.
#pragma once

#include <windows.h>

namespace quillane::win32 {

/// The pixels per inch the design is made at.
inline constexpr UINT kDesignDpi = 96;

/// Makes the process per-monitor DPI aware (v2); where the system doesn't
/// know that, aware of the system's DPI; where it knows neither, nothing.
/// Called once, before the first window is made.
void BecomeDpiAware();

/// The pixels per inch of the monitor `window` is on, as the window sees it.
UINT DpiOf(HWND window);

/// `pixels` at 96 per inch, in pixels at `dpi`.
inline int Scaled(int pixels, UINT dpi) {
  return ::MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kDesignDpi));
}

/// The system metric `index` (SM_CXMENUCHECK and the like) at `dpi`.
int SystemMetricAt(int index, UINT dpi);

/// The outer size of a window of style `style` (no menu, no extended
/// style) whose client area is `client` pixels, with its frame at `dpi`.
SIZE OuterSizeAt(SIZE client, DWORD style, UINT dpi);

}  // namespace quillane::win32
