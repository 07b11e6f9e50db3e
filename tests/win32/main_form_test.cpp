// The Windows window, driven in process under Wine as a person drives it:
// keys through the system's input queue, files dropped onto it, its
// taskbar button and the fit of its captions.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/long_path-win32.h"
#include "platform/unicode-win32.h"
#include "resources/version.h"
#include "tests/test_util.h"
#include "tests/window_figures.h"
#include "tests/window_key_steps.h"
#include "ui/win32/application.h"
#include "ui/win32/dpi.h"
#include "ui/win32/main_form.h"
#include "ui/win32/program.h"
#include "ui/win32/window_font.h"
#include "ui/win32/window_text.h"
#include "ui/window_design.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using win32::Narrow;
using win32::Widen;
using win32::WindowTextOf;

bool IsChecked(HWND control) {
  return ::SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

/// Runs the window's message loop until it has been idle for a moment;
/// true when it met the quit message, which ends the program's loop.
bool Pump(win32::TMainForm& form) {
  using Clock = std::chrono::steady_clock;
  auto idleSince = Clock::now();
  const auto deadline = idleSince + std::chrono::seconds(5);
  while (Clock::now() - idleSince < std::chrono::milliseconds(60) && Clock::now() < deadline) {
    MSG message;
    if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      continue;
    }
    idleSince = Clock::now();
    if (message.message == WM_QUIT) return true;
    if (form.HandleDialogKey(message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return false;
}

// Whole-file access by path: a name outside the ANSI code page works here
// as it must in the code under test.
test::Bytes ReadPath(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return test::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WritePath(const fs::path& path, const test::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

INPUT KeyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

/// Presses `key`, holding `modifier` (0 for none), as the keyboard does.
void Press(WORD key, WORD modifier = 0) {
  std::vector<INPUT> inputs;
  if (modifier) inputs.push_back(KeyInput(modifier, false));
  inputs.push_back(KeyInput(key, false));
  inputs.push_back(KeyInput(key, true));
  if (modifier) inputs.push_back(KeyInput(modifier, true));
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

/// The application window and the main window as the program makes them,
/// shown and active.
class WindowTest : public ::testing::Test {
 protected:
  /// As the program does before it makes its first window: DPI aware, and
  /// the controls of Common Controls 6, which measure their own captions.
  struct ProcessSetUp {
    ProcessSetUp() { win32::SetUpProcess(); }
  };

  WindowTest()
      : application(::GetModuleHandleW(nullptr), design::kAppTitle),
        form(::GetModuleHandleW(nullptr), application.Handle()) {
    application.Show(form.Handle());
    form.Show(SW_SHOWNORMAL);
    ::SetForegroundWindow(form.Handle());
    Pump(form);
  }

  HWND Control(std::string_view name) const { return form.ControlNamed(name); }

  /// The design name of the control that has the focus, or "" when none has.
  std::string Focused() const {
    HWND focus = ::GetFocus();
    for (const design::Control& control : design::kControls) {
      if (Control(control.name) == focus) return std::string(control.name);
    }
    return "";
  }

  void ExpectState(std::string_view mode, bool groupEnabled) const {
    for (std::string_view radio : {"rdbAll", "rdbNoFixes", "rdbSpecific"}) {
      EXPECT_EQ(IsChecked(Control(radio)), radio == mode) << radio;
    }
    EXPECT_EQ(::IsWindowEnabled(Control("grpSpecific")) != FALSE, groupEnabled);
    for (std::string_view box : kFixBoxes) {
      EXPECT_EQ(::IsWindowEnabled(Control(box)) != FALSE, groupEnabled) << box;
    }
  }

  static constexpr std::string_view kFixBoxes[] = {"chbCyan", "chbEquip", "chbEvade", "chbRipple",
                                                   "chbVanish"};

  ProcessSetUp setUp;
  win32::TApplication application;
  win32::TMainForm form;
};

TEST_F(WindowTest, StartsWithTheFocusOnAllAvailableFixes) {
  EXPECT_EQ(Focused(), "rdbAll");
  ExpectState("rdbAll", false);
  EXPECT_EQ(WindowTextOf(Control("txbRomName")), L"ff6.smc");
}

/// The class the system made `window` of.
std::wstring ClassOf(HWND window) {
  wchar_t name[32] = {};
  ::GetClassNameW(window, name, 32);
  return name;
}

/// The design names of `parent`'s children and theirs, each parent's
/// children in the order the system keeps them, which Tab follows.
void AppendChildren(HWND parent, std::vector<std::string>& names,
                    const std::function<std::string(HWND)>& nameOf) {
  for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    names.push_back(nameOf(child));
    AppendChildren(child, names, nameOf);
  }
}

TEST_F(WindowTest, EveryControlStandsAsDrawnWithItsCaptionInTabOrder) {
  const UINT dpi = win32::DpiOf(form.Handle());
  std::vector<std::string> expected;
  for (const test::ControlFigures& control : test::kControlFigures) {
    SCOPED_TRACE(std::string(control.name));
    expected.emplace_back(control.name);
    HWND handle = Control(control.name);
    EXPECT_EQ(WindowTextOf(handle), Widen(control.caption));
    const HWND parent = control.parent.empty() ? form.Handle() : Control(control.parent);
    EXPECT_EQ(::GetParent(handle), parent);
    EXPECT_EQ(ClassOf(handle), control.kind == design::Kind::EditBox ? L"Edit" : L"Button");
    RECT bounds{};
    ::GetWindowRect(handle, &bounds);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&bounds), 2);
    EXPECT_EQ(bounds.left, win32::Scaled(control.left, dpi));
    EXPECT_EQ(bounds.top, win32::Scaled(control.top, dpi));
    EXPECT_EQ(bounds.right - bounds.left, win32::Scaled(control.width, dpi));
    EXPECT_EQ(bounds.bottom - bounds.top, win32::Scaled(control.height, dpi));
  }
  std::vector<std::string> order;
  AppendChildren(form.Handle(), order, [this](HWND child) {
    for (const design::Control& control : design::kControls) {
      if (Control(control.name) == child) return std::string(control.name);
    }
    return "an undesigned " + win32::Narrow(ClassOf(child));
  });
  EXPECT_EQ(order, expected);
}

// The arrow keys move only within the mode buttons or the fix boxes; Tab
// and Shift+Tab follow the design's tab order. The Qt window is held to the
// same table.
TEST_F(WindowTest, KeysMoveTheFocusAsTheTableSays) {
  for (std::size_t i = 0; i < std::size(test::kKeySteps); ++i) {
    const test::KeyStep& step = test::kKeySteps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // By StepKey: Tab, Shift+Tab, Up, Down, Left, Right, Space.
    constexpr WORD kKeys[] = {VK_TAB, VK_TAB, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SPACE};
    Press(kKeys[static_cast<int>(step.key)], step.key == test::StepKey::BackTab ? VK_SHIFT : 0);
    Pump(form);
    ASSERT_EQ(Focused(), step.focus);
    ExpectState(step.mode, step.groupEnabled);
    for (std::string_view box : kFixBoxes) {
      EXPECT_EQ(IsChecked(Control(box)), !test::IsClearedAfter(i, box)) << box;
    }
  }
}

/// Would the taskbar show a button for this top-level window?
bool HasTaskbarButton(HWND window) {
  if (!::IsWindowVisible(window)) return false;
  const LONG_PTR extended = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (extended & WS_EX_APPWINDOW) return true;
  return !::GetWindow(window, GW_OWNER) && !(extended & WS_EX_TOOLWINDOW);
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM windows) {
  reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  return TRUE;
}

TEST_F(WindowTest, TheTaskbarShowsOneButtonWithTheApplicationTitle) {
  std::vector<HWND> topLevel;
  ::EnumThreadWindows(::GetCurrentThreadId(), &CollectWindow, reinterpret_cast<LPARAM>(&topLevel));
  std::vector<std::wstring> buttons;
  for (HWND window : topLevel) {
    if (HasTaskbarButton(window)) buttons.push_back(WindowTextOf(window));
  }
  EXPECT_EQ(buttons, std::vector<std::wstring>{L"Quillane " QUILLANE_VERSION});

  // The main window keeps its caption, place and frame, owned by the application window.
  HWND main = form.Handle();
  EXPECT_EQ(WindowTextOf(main), Widen(test::kFormCaption));
  EXPECT_EQ(::GetWindow(main, GW_OWNER), application.Handle());
  EXPECT_TRUE(::IsWindowVisible(main));
  RECT bounds{};
  ::GetWindowRect(main, &bounds);
  EXPECT_EQ(bounds.left, test::kFormLeft);
  EXPECT_EQ(bounds.top, test::kFormTop);
  EXPECT_EQ(bounds.right - bounds.left, test::kFormWidth);
  EXPECT_EQ(bounds.bottom - bounds.top, test::kFormHeight);
  const LONG_PTR style = ::GetWindowLongPtrW(main, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(::GetForegroundWindow(), main);
}

TEST_F(WindowTest, AltF4EndsTheProgram) {
  Press(VK_F4, VK_MENU);
  EXPECT_TRUE(Pump(form));
  EXPECT_FALSE(form.Handle());
}

TEST_F(WindowTest, ClosingTheTaskbarButtonClosesTheWindowAndEndsTheProgram) {
  ::PostMessageW(application.Handle(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Pump(form));
  EXPECT_FALSE(form.Handle());
}

/// The slot of this program's import table through which its code calls
/// `function` of `dll`, or nullptr.
void** ImportSlot(const char* dll, const char* function) {
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name; ++module) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + module->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* named = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (::lstrcmpA(reinterpret_cast<const char*>(named->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

/// Notes the window every call of DefWindowProcW made by this program for
/// WM_NCDESTROY names, while it lives, by taking its slot in the import table.
class NcDestroyDefaultsLog {
 public:
  NcDestroyDefaultsLog() : slot_(ImportSlot("user32.dll", "DefWindowProcW")) {
    if (!slot_) return;
    original_ = reinterpret_cast<decltype(original_)>(*slot_);
    Swap(reinterpret_cast<void*>(&Record));
  }
  ~NcDestroyDefaultsLog() {
    if (slot_) Swap(reinterpret_cast<void*>(original_));
  }
  NcDestroyDefaultsLog(const NcDestroyDefaultsLog&) = delete;
  NcDestroyDefaultsLog& operator=(const NcDestroyDefaultsLog&) = delete;

  bool Hooked() const { return slot_ != nullptr; }
  static inline std::vector<HWND> windows;

 private:
  void Swap(void* function) {
    DWORD protection = 0;
    ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
    *slot_ = function;
    ::VirtualProtect(slot_, sizeof *slot_, protection, &protection);
  }
  static LRESULT WINAPI Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCDESTROY) windows.push_back(window);
    return original_(window, message, wParam, lParam);
  }

  void** slot_;
  static inline LRESULT(WINAPI* original_)(HWND, UINT, WPARAM, LPARAM) = nullptr;
};

// The system frees what it keeps for a window in the default handling of
// its last message, which must name the window.
TEST_F(WindowTest, TheLastMessageGetsTheDefaultHandlingUnderTheWindowsOwnHandle) {
  const HWND main = form.Handle();
  NcDestroyDefaultsLog log;
  ASSERT_TRUE(log.Hooked()) << "DefWindowProcW is not imported";
  NcDestroyDefaultsLog::windows.clear();
  Press(VK_F4, VK_MENU);
  EXPECT_TRUE(Pump(form));
  EXPECT_FALSE(form.Handle());
  EXPECT_EQ(NcDestroyDefaultsLog::windows, std::vector<HWND>{main});
}

/// Runs this thread's messages for `milliseconds`.
void PumpThreadFor(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

/// Looks among a thread's windows for a shown message box of one caption.
struct MessageBoxSearch {
  const std::wstring& caption;
  HWND found = nullptr;
  static BOOL CALLBACK Visit(HWND window, LPARAM self) {
    auto* search = reinterpret_cast<MessageBoxSearch*>(self);
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    if (std::wstring_view(name) != L"#32770" || !::IsWindowVisible(window) ||
        WindowTextOf(window) != search->caption) {
      return TRUE;
    }
    search->found = window;
    return FALSE;
  }
};

/// The shown message box of thread `thread` captioned `caption`, waiting
/// for it at most a few seconds.
HWND WaitForMessageBox(DWORD thread, const std::wstring& caption) {
  MessageBoxSearch search{caption};
  for (int tries = 0; tries < 200 && !search.found; ++tries) {
    ::EnumThreadWindows(thread, &MessageBoxSearch::Visit, reinterpret_cast<LPARAM>(&search));
    if (!search.found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return search.found;
}

// While a message is shown the main window is disabled; a click on the
// taskbar button, after the user went to another program, brings the
// message forward.
TEST_F(WindowTest, WhileAMessageIsShownTheTaskbarButtonBringsItForward) {
  const DWORD thread = ::GetCurrentThreadId();
  HWND box = nullptr, otherProgram = nullptr, beforeClick = nullptr, afterClick = nullptr;
  std::thread user([&] {
    box = WaitForMessageBox(thread, Widen(design::kAppTitle));
    if (!box) return;
    PumpThreadFor(300);
    // Another program's window comes to the front.
    otherProgram = ::CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW, 0, 0,
                                     200, 100, nullptr, nullptr, nullptr, nullptr);
    ::ShowWindow(otherProgram, SW_SHOWNORMAL);
    ::SetForegroundWindow(otherProgram);
    PumpThreadFor(300);
    beforeClick = ::GetForegroundWindow();
    // The taskbar brings the window its button stands for to the front.
    ::SetForegroundWindow(application.Handle());
    PumpThreadFor(500);
    afterClick = ::GetForegroundWindow();
    ::DestroyWindow(otherProgram);
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  ::SendMessageW(Control("btnHelp"), BM_CLICK, 0, 0);  // Shows "Read readme.txt" until OK.
  user.join();
  ASSERT_NE(box, nullptr) << "no message was shown";
  EXPECT_EQ(beforeClick, otherProgram);
  EXPECT_EQ(afterClick, box);
  Pump(form);
  EXPECT_EQ(::GetForegroundWindow(), form.Handle()) << "OK gives the window back the activation";
}

/// A block of dropped files as the shell hands it to a window.
HGLOBAL DropBlock(const std::vector<fs::path>& paths) {
  std::wstring names;
  for (const fs::path& path : paths) names += path.wstring() + L'\0';
  names += L'\0';
  HGLOBAL block = ::GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = {100, 100};
  drop->fWide = TRUE;
  std::copy(names.begin(), names.end(),
            reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(drop) + sizeof(DROPFILES)));
  ::GlobalUnlock(block);
  return block;
}

void Drop(HWND window, const std::vector<fs::path>& paths) {
  // The window owns the block from here and gives it back with DragFinish.
  ::SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(DropBlock(paths)), 0);
}

/// Answers the next open-file dialog of this thread from another thread:
/// notes the file it opens on, then cancels it.
class OpenDialogAnswerer {
 public:
  OpenDialogAnswerer() : thread_(::GetCurrentThreadId()), worker_([this] { Answer(); }) {}
  ~OpenDialogAnswerer() { worker_.join(); }
  std::wstring OpenedOn() {
    worker_.join();
    worker_ = std::thread([] {});
    return openedOn_;
  }

 private:
  static BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
    wchar_t name[32] = {};
    ::GetClassNameW(window, name, 32);
    if (std::wstring_view(name) != L"#32770" || !::IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }

  void Answer() {
    for (int tries = 0; tries < 400; ++tries) {
      HWND dialog = nullptr;
      ::EnumThreadWindows(thread_, &FindDialog, reinterpret_cast<LPARAM>(&dialog));
      if (dialog) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // Let it settle.
        std::wstring path(MAX_PATH * 4, L'\0');
        const auto length = ::SendMessageW(dialog, CDM_GETFILEPATH, path.size(),
                                           reinterpret_cast<LPARAM>(path.data()));
        if (length > 0) path.resize(static_cast<std::size_t>(length) - 1);
        openedOn_ = length > 0 ? path : L"";
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  DWORD thread_;
  std::wstring openedOn_;
  std::thread worker_;
};

TEST_F(WindowTest, DroppingOneFileChoosesItAndFindRomOpensOnIt) {
  test::TempDir dir;
  const fs::path folder = dir.path() / fs::path(u8"Квиллейн 鳥の詩");
  fs::create_directories(folder);
  const fs::path image = folder / fs::path(u8"образ.smc");
  WritePath(image, test::Pattern(64));
  const std::vector<std::string> before = dir.Names();

  Drop(form.Handle(), {image});
  Pump(form);
  EXPECT_EQ(WindowTextOf(Control("txbRomName")), image.wstring());
  ExpectState("rdbAll", false);
  EXPECT_EQ(Focused(), "rdbAll");
  EXPECT_EQ(dir.Names(), before);  // No run started: no backup, nothing written.
  EXPECT_EQ(ReadPath(image), test::Pattern(64));

  // "Find ROM..." opens on the dropped file; Cancel keeps the box and the
  // working directory as they were.
  const fs::path workingDirectory = fs::current_path();
  OpenDialogAnswerer answerer;
  ::SendMessageW(Control("btnFind"), BM_CLICK, 0, 0);
  EXPECT_EQ(fs::path(answerer.OpenedOn()), image);
  Pump(form);
  EXPECT_EQ(WindowTextOf(Control("txbRomName")), image.wstring());
  EXPECT_EQ(fs::current_path(), workingDirectory);
}

// Past the 260 characters of a plain path, the dropped file is chosen
// whole. (Wine's open-file dialog fails on such a path, so "Find ROM..."
// is not asked to open on it here.)
TEST_F(WindowTest, AFileWhosePathIsLongerThan260CharactersIsChosenWhenDropped) {
  test::TempDir dir;
  fs::path folder = dir.path();
  while (folder.wstring().size() < 300) {
    folder /= std::wstring(60, L'd');
    ::CreateDirectoryW(win32::LongPathOf(folder.string()).c_str(), nullptr);
  }
  const fs::path image = folder / "ff6.smc";
  WritePath(win32::LongPathOf(image.string()), test::Pattern(64));

  Drop(form.Handle(), {image});
  Pump(form);
  EXPECT_EQ(WindowTextOf(Control("txbRomName")), image.wstring());
  ExpectState("rdbAll", false);
}

TEST_F(WindowTest, DroppingAFolderSeveralFilesOrAMissingFileChangesNothing) {
  test::TempDir dir;
  const fs::path first = dir.path() / "first.smc";
  const fs::path second = dir.path() / fs::path(u8"второй.smc");
  WritePath(first, test::Pattern(16));
  WritePath(second, test::Pattern(16));
  const std::vector<std::vector<fs::path>> drops = {
      {dir.path()}, {first, second}, {dir.path() / "missing.smc"}, {}};
  for (const auto& paths : drops) {
    SCOPED_TRACE(std::to_string(paths.size()) + " paths");
    Drop(form.Handle(), paths);
    Pump(form);
    EXPECT_EQ(WindowTextOf(Control("txbRomName")), L"ff6.smc");
    ExpectState("rdbAll", false);
  }
}

/// The rectangle of `control` in its parent's client area.
RECT RectInParent(HWND control) {
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&bounds), 2);
  return bounds;
}

/// The design's client size at 96 ppi: its outer size less the frame.
SIZE DesignedClientSize(HWND window) {
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
                             FALSE, 0, 96);
  return {test::kFormWidth - (frame.right - frame.left),
          test::kFormHeight - (frame.bottom - frame.top)};
}

/// The pixels per inch of the system's setting, which the Wine steps pass
/// on when they set it; 0 when not told.
UINT ExpectedDpi() {
  const char* dpi = std::getenv("QUILLANE_EXPECTED_DPI");
  return dpi ? static_cast<UINT>(std::strtoul(dpi, nullptr, 10)) : 0;
}

/// The design's font height in pixels at `dpi`, and the least it is made.
void ExpectFontScaledTo(HFONT font, UINT dpi) {
  LOGFONTW logical{};
  ASSERT_TRUE(::GetObjectW(font, sizeof logical, &logical));
  const int designed = win32::Scaled(test::kFontPixels, dpi);
  EXPECT_LE(-logical.lfHeight, designed);
  EXPECT_GE(-logical.lfHeight * 4, designed * 3);
}

class ScaledWindowTest : public WindowTest {
 protected:
  /// Every control lies where the design puts it, scaled to `dpi`.
  void ExpectControlsScaledTo(UINT dpi) const {
    for (const test::ControlFigures& control : test::kControlFigures) {
      SCOPED_TRACE(std::string(control.name) + " at " + std::to_string(dpi) + " ppi");
      const RECT bounds = RectInParent(Control(control.name));
      EXPECT_NEAR(bounds.left, win32::Scaled(control.left, dpi), 1);
      EXPECT_NEAR(bounds.top, win32::Scaled(control.top, dpi), 1);
      EXPECT_NEAR(bounds.right - bounds.left, win32::Scaled(control.width, dpi), 1);
      EXPECT_NEAR(bounds.bottom - bounds.top, win32::Scaled(control.height, dpi), 1);
    }
  }
};

// Run by the Wine steps at 96, 144 and 192 ppi: the program draws itself at
// the monitor's scaling, from the design in 96-ppi pixels.
TEST_F(ScaledWindowTest, TheWindowIsTheDesignScaledToItsMonitor) {
  HWND main = form.Handle();
  const UINT dpi = win32::DpiOf(main);
  std::cout << "The window's pixels per inch: " << dpi << "\n";
  if (ExpectedDpi()) {
    ASSERT_EQ(dpi, ExpectedDpi()) << "the window does not see the system's setting";
  }
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);

  RECT client{};
  ::GetClientRect(main, &client);
  const SIZE designed = DesignedClientSize(main);
  EXPECT_NEAR(client.right, win32::Scaled(designed.cx, dpi), 1);
  EXPECT_NEAR(client.bottom, win32::Scaled(designed.cy, dpi), 1);
  // Outside, about the design's size scaled: the frame is the system's own
  // at this DPI.
  RECT bounds{};
  ::GetWindowRect(main, &bounds);
  EXPECT_EQ(bounds.left, win32::Scaled(test::kFormLeft, dpi));
  EXPECT_EQ(bounds.top, win32::Scaled(test::kFormTop, dpi));
  const int width = win32::Scaled(test::kFormWidth, dpi);
  const int height = win32::Scaled(test::kFormHeight, dpi);
  EXPECT_NEAR(bounds.right - bounds.left, width, 2 + width / 100);
  EXPECT_NEAR(bounds.bottom - bounds.top, height, 2 + height / 100);
  std::cout << "Outer size: " << bounds.right - bounds.left << " x " << bounds.bottom - bounds.top
            << "\n";
  ExpectControlsScaledTo(dpi);
  ExpectFontScaledTo(reinterpret_cast<HFONT>(::SendMessageW(Control("rdbAll"), WM_GETFONT, 0, 0)),
                     dpi);
}

// Moved to a monitor of another scaling, the system suggests a rectangle
// and says the new DPI; the window takes both.
TEST_F(ScaledWindowTest, OnAMonitorOfAnotherDpiItTakesTheSuggestedRectangleAndScalesAgain) {
  HWND main = form.Handle();
  for (const UINT dpi : {144u, 192u, 120u, 96u}) {
    SCOPED_TRACE(std::to_string(dpi) + " ppi");
    RECT suggested = {30, 20, 30 + win32::Scaled(test::kFormWidth, dpi),
                      20 + win32::Scaled(test::kFormHeight, dpi)};
    ::SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    Pump(form);
    RECT bounds{};
    ::GetWindowRect(main, &bounds);
    EXPECT_TRUE(::EqualRect(&bounds, &suggested))
        << bounds.left << "," << bounds.top << " " << bounds.right - bounds.left << " x "
        << bounds.bottom - bounds.top;
    ExpectControlsScaledTo(dpi);
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Control("rdbAll"), WM_GETFONT, 0, 0));
    ExpectFontScaledTo(font, dpi);
    for (const design::Control& control : design::kControls) {
      EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(Control(control.name), WM_GETFONT, 0, 0)),
                font)
          << control.name;
    }
  }
}

/// The face the control's font really is, after the system's substitution.
std::wstring FaceOf(HFONT font) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous = ::SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  ::GetTextFaceW(dc, LF_FACESIZE, face);
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  return face;
}

/// The width of `control`'s caption in its own font.
int CaptionWidth(HWND control) {
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ previous =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  const std::wstring caption = WindowTextOf(control);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  ::SelectObject(dc, previous);
  ::ReleaseDC(nullptr, dc);
  return size.cx;
}

/// The width left for the caption: a check box or radio button less its
/// box and the gap after it, a button or group box less a margin each side,
/// all at the control's DPI.
int CaptionRoom(HWND control, design::Kind kind) {
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  const int width = bounds.right - bounds.left;
  const UINT dpi = win32::DpiOf(control);
  switch (kind) {
    case design::Kind::CheckBox:
    case design::Kind::RadioButton:
      return width - ::GetSystemMetricsForDpi(SM_CXMENUCHECK, dpi) - win32::Scaled(4, dpi);
    case design::Kind::Button:
    case design::Kind::GroupBox:
      return width - 2 * win32::Scaled(6, dpi);
    case design::Kind::EditBox:
      return width - 2 * ::GetSystemMetricsForDpi(SM_CXEDGE, dpi) - win32::Scaled(4, dpi);
  }
  return width;
}

// Run in a Wine prefix with Wine's fonts and in one without them, where
// another face stands in for "MS Sans Serif".
TEST_F(WindowTest, EveryCaptionFitsItsControl) {
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(Control("rdbNoFixes"), WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  ASSERT_TRUE(::GetObjectW(font, sizeof logical, &logical));
  // The height steps down, to three quarters at most, only where the designed face is missing.
  const UINT dpi = win32::DpiOf(form.Handle());
  ExpectFontScaledTo(font, dpi);
  const std::wstring face = FaceOf(font);
  const int drawn = win32::CharacterHeight(font);
  // Asked for, and as the system made it: a face drawn from bitmaps comes
  // only in the sizes it was drawn in.
  std::cout << "The window's font: " << Narrow(face) << ", " << -logical.lfHeight << " pixels at "
            << dpi << " ppi, drawn " << drawn << " high\n";
  if (face == L"MS Sans Serif" && dpi == win32::kDesignDpi) {
    EXPECT_EQ(drawn, test::kFontPixels) << "the designed face is made smaller";
    EXPECT_EQ(-logical.lfHeight, test::kFontPixels);
  }
  for (const test::ControlFigures& control : test::kControlFigures) {
    HWND handle = Control(control.name);
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(handle, WM_GETFONT, 0, 0)), font);
    EXPECT_LE(CaptionWidth(handle), CaptionRoom(handle, control.kind))
        << control.name << ": \"" << control.caption << "\"";
  }
}

/// Refuses, as the system does when it runs out of window handles, the
/// first control of the main window; every other window is made.
LRESULT CALLBACK RefuseTheGroup(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTW& made = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
    if (made.lpszName && std::wstring_view(made.lpszName) == L"Available patches") return 1;
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The program as WinMain runs it, with a window that cannot be made: the
// error is shown, and its box stays until the user presses OK.
TEST(ProgramTest, AnErrorWhileTheWindowIsMadeStaysShownUntilOk) {
  const DWORD thread = ::GetCurrentThreadId();
  HHOOK hook = ::SetWindowsHookExW(WH_CBT, &RefuseTheGroup, nullptr, thread);
  ASSERT_NE(hook, nullptr);
  HWND box = nullptr;
  bool stayedUp = false;
  std::wstring text(256, L'\0');
  std::thread user([&] {
    box = WaitForMessageBox(thread, L"Error");
    if (!box) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // A person reads it.
    stayedUp = ::IsWindow(box) && ::IsWindowVisible(box);
    text.resize(static_cast<std::size_t>(
        ::GetDlgItemTextW(box, 0xFFFF, text.data(), static_cast<int>(text.size()))));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(win32::RunProgram(::GetModuleHandleW(nullptr), SW_SHOWNORMAL), 0);
  user.join();
  ::UnhookWindowsHookEx(hook);
  ASSERT_NE(box, nullptr) << "no error was shown";
  EXPECT_TRUE(stayedUp) << "the error box closed by itself";
  EXPECT_EQ(text, L"Cannot create the main window: Cannot create the control grpSpecific");
}

}  // namespace
}  // namespace quillane
