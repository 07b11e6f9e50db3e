#include "ui/win32/dpi.h"

namespace quillane::win32 {
namespace {

/// The function `name` of user32.dll, or nullptr on a system without it.
template <typename Function>
Function* UserFunction(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  if (!user32) return nullptr;
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(::GetProcAddress(user32, name)));
}

/// The system's pixels per inch, the one every window has on a system
/// that knows no other.
UINT SystemDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

}  // namespace

void BecomeDpiAware() {
  using SetContext = BOOL WINAPI(DPI_AWARENESS_CONTEXT);
  if (auto* set = UserFunction<SetContext>("SetProcessDpiAwarenessContext")) {
    if (set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  }
  using SetAware = BOOL WINAPI();
  if (auto* set = UserFunction<SetAware>("SetProcessDpiAware")) set();
}

UINT DpiOf(HWND window) {
  using GetDpi = UINT WINAPI(HWND);
  if (auto* get = UserFunction<GetDpi>("GetDpiForWindow")) {
    if (const UINT dpi = get(window)) return dpi;
  }
  return SystemDpi();
}

int SystemMetricAt(int index, UINT dpi) {
  using GetMetric = int WINAPI(int, UINT);
  if (auto* get = UserFunction<GetMetric>("GetSystemMetricsForDpi")) return get(index, dpi);
  // The system's metrics are at the system's DPI, which is then every window's.
  return ::GetSystemMetrics(index);
}

SIZE OuterSizeAt(SIZE client, DWORD style, UINT dpi) {
  RECT bounds{0, 0, client.cx, client.cy};
  using Adjust = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
  auto* adjust = UserFunction<Adjust>("AdjustWindowRectExForDpi");
  if (!adjust || !adjust(&bounds, style, FALSE, 0, dpi)) {
    // The frame at the system's DPI, scaled to `dpi`.
    RECT frame{0, 0, 0, 0};
    ::AdjustWindowRectEx(&frame, style, FALSE, 0);
    const int system = static_cast<int>(SystemDpi());
    const auto at = [&](int pixels) { return ::MulDiv(pixels, static_cast<int>(dpi), system); };
    bounds = {at(frame.left), at(frame.top), client.cx + at(frame.right),
              client.cy + at(frame.bottom)};
  }
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace quillane::win32
