// The Windows window, driven in process under Wine as a person drives it:
// keys through the system's input queue, files dropped onto it, its
// taskbar button and the fit of its captions.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <commdlg.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/unicode-win32.h"
#include "tests/test_util.h"
#include "tests/window_key_steps.h"
#include "ui/win32/application.h"
#include "ui/win32/main_form.h"
#include "ui/win32/window_text.h"
#include "ui/window_design.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;
using win32::Narrow;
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

  win32::TApplication application;
  win32::TMainForm form;
};

TEST_F(WindowTest, StartsWithTheFocusOnAllAvailableFixes) {
  EXPECT_EQ(Focused(), "rdbAll");
  ExpectState("rdbAll", false);
  EXPECT_EQ(WindowTextOf(Control("txbRomName")), L"ff6.smc");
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
  EXPECT_EQ(buttons, std::vector<std::wstring>{L"Quillane 1.2"});

  // The main window keeps its caption, place and frame, owned by the application window.
  HWND main = form.Handle();
  EXPECT_EQ(WindowTextOf(main), L"Tavrow Quillane 1.2");
  EXPECT_EQ(::GetWindow(main, GW_OWNER), application.Handle());
  EXPECT_TRUE(::IsWindowVisible(main));
  RECT bounds{};
  ::GetWindowRect(main, &bounds);
  EXPECT_EQ(bounds.left, 445);
  EXPECT_EQ(bounds.top, 182);
  EXPECT_EQ(bounds.right - bounds.left, 286);
  EXPECT_EQ(bounds.bottom - bounds.top, 464);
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
/// box and the gap after it, a button or group box less a margin each side.
int CaptionRoom(HWND control, design::Kind kind) {
  RECT bounds{};
  ::GetWindowRect(control, &bounds);
  const int width = bounds.right - bounds.left;
  switch (kind) {
    case design::Kind::CheckBox:
    case design::Kind::RadioButton:
      return width - ::GetSystemMetrics(SM_CXMENUCHECK) - 4;
    case design::Kind::Button:
    case design::Kind::GroupBox:
      return width - 2 * 6;
    case design::Kind::EditBox:
      return width - 2 * ::GetSystemMetrics(SM_CXEDGE) - 4;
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
  EXPECT_LE(-logical.lfHeight, -design::kForm.fontHeight);
  EXPECT_GE(-logical.lfHeight * 4, -design::kForm.fontHeight * 3);
  const std::wstring face = FaceOf(font);
  std::cout << "The window's font: " << Narrow(face) << ", " << -logical.lfHeight << " pixels\n";
  if (face == L"MS Sans Serif") {
    EXPECT_EQ(logical.lfHeight, design::kForm.fontHeight) << "the designed face is made smaller";
  }
  for (const design::Control& control : design::kControls) {
    HWND handle = Control(control.name);
    EXPECT_EQ(reinterpret_cast<HFONT>(::SendMessageW(handle, WM_GETFONT, 0, 0)), font);
    EXPECT_LE(CaptionWidth(handle), CaptionRoom(handle, control.kind))
        << control.name << ": \"" << control.caption << "\"";
  }
}

}  // namespace
}  // namespace quillane
