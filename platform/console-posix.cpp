// The console on POSIX systems, where arguments already arrive in UTF-8.
#include <unistd.h>

#include "platform/console.h"

namespace quillane {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool StandardInputIsTerminal() {
  return ::isatty(STDIN_FILENO) != 0;
}

}  // namespace quillane
