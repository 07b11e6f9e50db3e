#include "cli/options.h"

#include <algorithm>
#include <cctype>

#include "ui/window_design.h"

namespace quillane::cli {
namespace {

/// The fix boxes of the window, in child order.
std::vector<const design::Control*> FixBoxes() {
  std::vector<const design::Control*> boxes;
  for (const design::Control& control : design::kControls) {
    if (control.parent == "grpSpecific") boxes.push_back(&control);
  }
  return boxes;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::vector<std::string> ParseFixList(const std::string& list) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= list.size() && !list.empty()) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    std::string key = Lower(list.substr(start, comma - start));
    const auto boxes = FixBoxes();
    bool known = std::any_of(boxes.begin(), boxes.end(),
                             [&](const design::Control* box) { return box->hint == key; });
    if (!known) throw UsageError("unknown fix '" + key + "'");
    keys.push_back(key);
    start = comma + 1;
  }
  return keys;
}

/// Keeps one choice of a group of exclusive options.
template <typename T>
void Choose(std::optional<T>& slot, T value, const std::string& option) {
  if (slot && *slot != value) throw UsageError("conflicting option " + option);
  slot = value;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::optional<Mode> mode;
  std::optional<std::string> rom;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (rom) throw UsageError("more than one ROM given");
      rom = arg;
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--all") {
      Choose(mode, Mode::All, arg);
    } else if (arg == "--no-fixes") {
      Choose(mode, Mode::NoFixes, arg);
    } else if (arg == "--fixes" || arg.starts_with("--fixes=")) {
      Choose(mode, Mode::Specific, "--fixes");
      std::string list;
      if (arg == "--fixes") {
        if (i + 1 >= args.size()) throw UsageError("--fixes needs a LIST");
        list = args[++i];
      } else {
        list = arg.substr(8);
      }
      options.fixes = ParseFixList(list);
    } else if (arg == "--backup") {
      Choose(options.backup, TAnswer::Yes, arg);
    } else if (arg == "--no-backup") {
      Choose(options.backup, TAnswer::No, arg);
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      throw UsageError("unknown option " + arg);
    }
  }
  options.mode = mode.value_or(Mode::All);
  if (rom) options.rom = *rom;
  return options;
}

TRunState RunStateFor(const Options& options) {
  TRunState state;
  state.RomName = options.rom;
  state.AllChecked = options.mode == Mode::All;
  state.SpecificChecked = options.mode == Mode::Specific;
  for (const design::Control* box : FixBoxes()) {
    bool checked =
        std::find(options.fixes.begin(), options.fixes.end(), box->hint) != options.fixes.end();
    state.Fixes.push_back({checked, std::string(box->hint)});
  }
  return state;
}

}  // namespace quillane::cli
