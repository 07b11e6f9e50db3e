// The console on Windows: arguments come from the wide command line, and
// output to a console window is decoded as UTF-8, so paths show as typed.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <memory>

#include "platform/console.h"
#include "platform/unicode-win32.h"

namespace quillane {
namespace {

/// Switches the console's output code page to UTF-8 while the program
/// runs and gives the console back as it was found.
class Utf8ConsoleOutput {
 public:
  Utf8ConsoleOutput() : previous_(::GetConsoleOutputCP()) {
    if (previous_ != 0) ::SetConsoleOutputCP(CP_UTF8);
  }
  ~Utf8ConsoleOutput() {
    if (previous_ != 0) ::SetConsoleOutputCP(previous_);
  }
  Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
  Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

 private:
  UINT previous_;  ///< 0 when the program has no console.
};

/// Frees the array that CommandLineToArgvW allocates.
struct LocalFreeDeleter {
  void operator()(wchar_t** argv) const { ::LocalFree(argv); }
};

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  static Utf8ConsoleOutput console;  // Lives until the program exits.
  int count = 0;
  std::unique_ptr<wchar_t*, LocalFreeDeleter> argv(
      ::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> args;
  for (int i = 1; argv && i < count; ++i) args.push_back(win32::Narrow(argv.get()[i]));
  return args;
}

bool StandardInputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace quillane
