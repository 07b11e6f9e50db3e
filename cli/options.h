// The command line of quillane-cli, read with the C library's getopt_long
// (glibc on Linux, the mingw-w64 runtime on Windows): long options with
// `--opt=value` or `--opt value`, unique abbreviations, operands anywhere
// and `--` ending the options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file.h"
#include "resources/version.h"
#include "run/patch_run.h"

namespace quillane::cli {

/// A command line that can't be carried out; the message says why, in one line.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

enum class Mode { All, NoFixes, Specific };

/// What the command line asks for.
struct Options {
  Mode mode = Mode::All;
  std::vector<std::string> fixes;  ///< With Mode::Specific: the keys given, lower case, each once.
  std::optional<TAnswer> backup;   ///< Unset: ask on the terminal.
  std::string rom = "ff6.smc";
  bool check = false;  ///< Report what ROM is; change nothing.
  std::string output;  ///< Non-empty: patch a copy of ROM into this file.
  bool help = false;
  bool version = false;
};

inline constexpr const char* kProgramName = "quillane-cli";

/// The line after a usage error.
inline constexpr const char* kTryHelp = "Try 'quillane-cli --help' for more information.";

/// What --version prints: the program, its package and version, then the
/// copyright and the license.
inline constexpr const char* kVersionText =
    "quillane-cli (Quillane) " QUILLANE_VERSION "\n"
    "Copyright (C) 2026 the Quillane developers\n"
    "License MIT: see the LICENSE file that comes with Quillane.\n"
    "Quillane is free software: you may use, change and pass it on.\n"
    "It comes with no warranty, as far as the law allows.\n";

/// What --help prints: the synopsis, what the program does, every option,
/// the default ROM, the rule for repeated options and the exit statuses.
std::string HelpText();

/// Reads the arguments (without the program's name). --help, then
/// --version, win over everything else, errors included. Otherwise throws
/// UsageError for an unknown, ambiguous or malformed option, an unknown
/// fix, two modes, --backup with --no-backup, two ROMs or two different
/// FILEs, --check beside a mode, backup or --output option, --output beside
/// a backup option, and --output=- (the image never goes to standard
/// output).
Options ParseOptions(const std::vector<std::string>& args);

/// The run the options ask for: the mode's keys (the fixes in the patch
/// set's order), the output, and the backup answer if one was given.
TRunRequest RequestFor(const Options& options);

/// Refuses, as a usage error told before anything is touched, an --output
/// that names ROM or its backup: the run's own CheckOutputIsAnotherFile.
void CheckOutputOption(const Options& options, FileSystem& files);

}  // namespace quillane::cli
