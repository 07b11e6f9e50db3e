// The program's arguments and its terminal.
#pragma once

#include <string>
#include <vector>

namespace quillane {

/// The program's arguments, without its name, in UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

/// True when standard input is a terminal a person can answer at.
bool StandardInputIsTerminal();

}  // namespace quillane
