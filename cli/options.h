// The command line of quillane-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/patch_run.h"

namespace quillane::cli {

/// A command line that can't be carried out; the message says why.
class UsageError : public Exception {
 public:
  using Exception::Exception;
};

enum class Mode { All, NoFixes, Specific };

/// What the command line asks for.
struct Options {
  Mode mode = Mode::All;
  std::vector<std::string> fixes;  ///< With Mode::Specific: the keys given, lower case.
  std::optional<TAnswer> backup;   ///< Unset: ask on the terminal.
  std::string rom = "ff6.smc";
  bool check = false;  ///< Report what ROM is; change nothing.
  std::string output;  ///< Non-empty: patch a copy of ROM into this file.
  bool help = false;
  bool version = false;
};

inline constexpr const char* kUsage =
    "usage: quillane-cli [--all | --no-fixes | --fixes LIST] [--backup | --no-backup] [ROM]\n"
    "       quillane-cli [--all | --no-fixes | --fixes LIST] --output FILE [ROM]\n"
    "       quillane-cli --check [ROM]\n"
    "  --all          apply the translation and all available fixes (the default)\n"
    "  --no-fixes     apply the translation alone\n"
    "  --fixes LIST   apply only the fixes in LIST, comma-separated, out of\n"
    "                 cayenne, equip, evade, ripple, vanish (empty: none)\n"
    "  --backup       save ROM.BAK before patching\n"
    "  --no-backup    patch without a backup\n"
    "  --output FILE  patch a copy of ROM into FILE, leaving ROM untouched\n"
    "  --check        report what ROM is and which patches it holds; change nothing\n"
    "  ROM            the image to patch in place (default: ff6.smc)\n"
    "  --help, --version\n";

inline constexpr const char* kVersionText = "Quillane 1.2";

/// Reads the arguments (without the program's name). Throws UsageError,
/// also for --check beside a mode, backup or --output option, and for
/// --output beside a backup option or naming ROM itself.
Options ParseOptions(const std::vector<std::string>& args);

/// The window state the options stand for: the fix boxes of the window's
/// design, checked as the options say.
TRunState RunStateFor(const Options& options);

}  // namespace quillane::cli
