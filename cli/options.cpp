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

/// The value of an option given as "--name VALUE" or "--name=VALUE".
std::string OptionValue(const std::vector<std::string>& args, std::size_t& i,
                        const std::string& name, const char* what) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) throw UsageError(name + " needs a " + what);
    return args[++i];
  }
  return arg.substr(name.size() + 1);
}

bool IsOption(const std::string& arg, const std::string& name) {
  return arg == name || arg.starts_with(name + "=");
}

/// Refuses the combinations that make no sense together.
void CheckCombinations(const Options& options, bool modeGiven) {
  if (options.check && (modeGiven || options.backup || !options.output.empty())) {
    throw UsageError("--check reads ROM alone: no mode, backup or --output option");
  }
  if (!options.output.empty() && options.backup) {
    throw UsageError("--output leaves ROM untouched: there is nothing to back up");
  }
  if (!options.output.empty() && options.output == options.rom) {
    throw UsageError("--output must name another file than ROM");
  }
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
    } else if (IsOption(arg, "--fixes")) {
      Choose(mode, Mode::Specific, "--fixes");
      options.fixes = ParseFixList(OptionValue(args, i, "--fixes", "LIST"));
    } else if (IsOption(arg, "--output")) {
      if (!options.output.empty()) throw UsageError("more than one --output given");
      options.output = OptionValue(args, i, "--output", "FILE");
      if (options.output.empty()) throw UsageError("--output needs a FILE");
    } else if (arg == "--check") {
      options.check = true;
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
  CheckCombinations(options, mode.has_value());
  return options;
}

TRunState RunStateFor(const Options& options) {
  TRunState state;
  state.RomName = options.rom;
  state.OutputName = options.output;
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
