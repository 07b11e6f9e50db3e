/*
 * Turns command-line arguments into an Options value, and that into the request for a run.
 * ParseOptions feeds a private copy of the arguments to getopt_long, records each option, and
 * holds back the first problem until the whole line has been read, so that a help or version
 * request further on still counts. Only then come the operands and the forbidden combinations.
 * RequestFor translates the result into patch keys, and CheckOutputOption uses that same request
 * to vet the output file. The parsing state is getopt's own globals (optind, optopt, optarg), so
 * two calls of ParseOptions must not overlap.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "patchset/builtin_patches.h"
#include "platform/path_spelling.h"

namespace quillane::cli {
namespace {

/// getopt_long's value for each option; beyond any character, except -h.
enum OptionId : int {
  // The character itself, so that -h and --help end in the same case of the switch.
  kHelpId = 'h',
  // The ids after it count on from 257. GetoptProblem takes anything from 1 to 255 for a short
  // option's character, so no long option but help may get an id in that range.
  kAllId = 256,
  kNoFixesId,
  kFixesId,
  kBackupId,
  kNoBackupId,
  kOutputId,
  kCheckId,
  kVersionId,
};

// With a null flag pointer getopt_long returns the row's last field, the id. The row of zeros ends
// the table for getopt_long, and loops over the table must skip it by its null name.
constexpr option kLongOptions[] = {
    {"all", no_argument, nullptr, kAllId},
    {"no-fixes", no_argument, nullptr, kNoFixesId},
    {"fixes", required_argument, nullptr, kFixesId},
    {"backup", no_argument, nullptr, kBackupId},
    {"no-backup", no_argument, nullptr, kNoBackupId},
    {"output", required_argument, nullptr, kOutputId},
    {"check", no_argument, nullptr, kCheckId},
    {"help", no_argument, nullptr, kHelpId},
    {"version", no_argument, nullptr, kVersionId},
    {nullptr, 0, nullptr, 0},
};

/// Leading ':': a missing argument is told apart from an unknown option.
constexpr const char* kShortOptions = ":h";

// Null when no option has this id. The name is tested first because the end row has the value 0,
// and an id of 0 would otherwise return a row whose name can't be read.
const option* OptionById(int id) {
  for (const option& o : kLongOptions) {
    if (o.name && o.val == id) return &o;
  }
  return nullptr;
}

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because tolower is undefined for negative values other than
  // EOF, which a plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string FixNames(std::string_view separator) {
  std::string names;
  for (std::string_view key : kFixKeys) {
    if (!names.empty()) names += separator;
    names += key;
  }
  return names;
}

/// Adds the comma-separated fixes of `list` to `keys`, each once.
void AddFixes(const std::string& list, std::vector<std::string>& keys) {
  // An empty list adds nothing and is no error, whereas an empty piece inside a list is looked up
  // like any other name.
  if (list.empty()) return;
  std::size_t start = 0;
  for (;;) {
    // Without a further comma find gives npos, which min turns into the list's length. For "ab,cd"
    // the first round has comma 2 and takes "ab", the second starts at 3, has comma 5 and takes
    // "cd", and 5 is the length, so it returns.
    const std::size_t comma = std::min(list.find(',', start), list.size());
    const std::string key = Lower(list.substr(start, comma - start));
    if (std::find(kFixKeys.begin(), kFixKeys.end(), key) == kFixKeys.end()) {
      // Keys from earlier pieces of the list stay in `keys`. ParseOptions remembers the error and
      // throws it later, so they never reach a caller unless help or version wins.
      throw UsageError("unknown fix '" + key + "' (the fixes: " + FixNames(", ") + ")");
    }
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    if (comma == list.size()) return;
    start = comma + 1;
  }
}

/// What getopt_long could not read, in one line. Both C libraries mark the
/// same cases (an unknown or ambiguous option, a missing argument, an
/// argument where none is taken) in slightly different ways; the text is
/// told from the option and the argument itself, so it is the same on both.
std::string GetoptProblem(int result, int optionId, const char* argument) {
  const std::string text = argument ? argument : "";
  // --help is -h too: its value is a character's, but given as --help=x
  // (or --he=x) it is the long option that takes no argument.
  const bool longHelp = optionId == kHelpId && text.starts_with("--");
  // A short option is named by its character alone. The word in `argument` may be the wrong one
  // here: inside a cluster such as -xh getopt has not yet moved past the word when it reports x.
  if (optionId > 0 && optionId < 256 && !longHelp) {
    return "invalid option -- '" + std::string(1, static_cast<char>(optionId)) + "'";
  }
  const bool hasValue = text.find('=') != std::string::npos;
  // The id is known when the option was recognized but its argument was wrong. --all=x has a value
  // it can't take; --fixes as the last word lacks the one it needs.
  if (const option* known = OptionById(optionId)) {
    const std::string option = std::string("--") + known->name;
    if (known->has_arg == no_argument && hasValue) {
      return "option '" + option + "' doesn't allow an argument";
    }
    return "option '" + option + "' requires an argument";
  }
  if (!text.starts_with("--")) {
    return result == ':' ? "an option requires an argument" : "invalid option '" + text + "'";
  }
  // Cuts the name out between the dashes and the equals sign: in --no=x the sign is at 5, so 3 - 1
  // = 2 characters are left after the dashes, "no".
  const std::string name = text.substr(2, hasValue ? text.find('=') - 2 : std::string::npos);
  std::string matches;
  for (const option& o : kLongOptions) {
    if (o.name && std::string_view(o.name).starts_with(name)) {
      matches += std::string(" '--") + o.name + "'";
    }
  }
  // Each match begins with a space, so a second space, searched from position 1, means at least
  // two matches. --no gives '--no-fixes' and '--no-backup' and is ambiguous. An empty name, as in
  // --=x, is a prefix of every option and is left to the last message.
  if (!name.empty() && !matches.empty() && matches.find(' ', 1) != std::string::npos) {
    return "option '" + text + "' is ambiguous; possibilities:" + matches;
  }
  return "unrecognized option '" + text + "'";
}

/// Keeps one choice of a group of exclusive options; the same choice again is no conflict.
template <typename T>
void Choose(std::optional<T>& slot, T value, const std::string& option,
            std::optional<std::string>& chosenBy) {
  // `slot` and `chosenBy` are set together, so a filled slot means that there is an option to
  // name. After --all, --no-fixes throws and leaves the first choice standing.
  if (slot && *slot != value) {
    throw UsageError("option '" + option + "' conflicts with '" + *chosenBy + "'");
  }
  slot = value;
  chosenBy = option;
}

/// Refuses the combinations that make no sense together.
void CheckCombinations(const Options& options, bool modeGiven) {
  // `backup` is an optional, so the test asks whether an answer was given, and --no-backup is
  // refused as much as --backup. `modeGiven` comes separately because Options can't tell a default
  // mode from --all.
  if (options.check && (modeGiven || options.backup || !options.output.empty())) {
    throw UsageError("--check reads ROM alone: no mode, backup or --output option");
  }
  if (!options.output.empty() && options.backup) {
    throw UsageError("--output leaves ROM untouched: there is nothing to back up");
  }
}

/// The options as the C library reads them: the program's name first, and
/// writable strings, which getopt_long may reorder.
class Argv {
 public:
  explicit Argv(const std::vector<std::string>& args) : words_{kProgramName} {
    words_.insert(words_.end(), args.begin(), args.end());
    // Pointers are taken only after all words are in place, since a growing vector could move the
    // strings. `words_` must not change afterwards.
    for (std::string& word : words_) pointers_.push_back(word.data());
    // The null that ends a C argument vector; Count() leaves it out.
    pointers_.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(words_.size()); }
  char** Get() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace

std::string HelpText() {
  // The first piece is made a std::string so that the rest can be joined with +. The names of the
  // fixes come from kFixKeys, the list AddFixes checks against, so the two can't drift apart.
  return std::string(
             "Usage: quillane-cli [MODE]... [--backup | --no-backup] [ROM]\n"
             "  or:  quillane-cli [MODE]... --output=FILE [ROM]\n"
             "  or:  quillane-cli --check [ROM]\n"
             "Patch the ROM image ROM in place with the translation and the fixes built into\n"
             "this program, asking first whether to keep a backup; or write the patched\n"
             "image to another file; or report what ROM is and which patches it holds.\n"
             "\n"
             "MODE is one of these, at most (--all when none is given):\n"
             "      --all            apply the translation and all available fixes\n"
             "      --no-fixes       apply the translation alone\n"
             "      --fixes=LIST     apply only the fixes in LIST, comma-separated, out of\n"
             "                         ") +
         FixNames(", ") +
         " (an empty LIST:\n"
         "                         none); given again, its fixes are added\n"
         "\n"
         "Backup (one at most; asked on the terminal when neither is given):\n"
         "      --backup         save ROM.BAK before patching\n"
         "      --no-backup      patch without a backup\n"
         "\n"
         "Other options:\n"
         "      --output=FILE    leave ROM untouched and write the patched image to FILE\n"
         "                         (no backup option beside it); FILE can't be -, ROM\n"
         "                         or ROM.BAK, nor a folder, a device or a file you may\n"
         "                         not write; a link is written through\n"
         "      --check          report what ROM is and which patches it holds, changing\n"
         "                         nothing (no other option beside it)\n"
         "  -h, --help           show this help and exit\n"
         "      --version        show the version and exit\n"
         "\n"
         "ROM defaults to ff6.smc in the working directory and is used exactly as given.\n"
         "In the --check report and the note about an unknown image, a file name that\n"
         "holds a control character (a newline, a tab) is quoted as the shell reads it\n"
         "back, 'x'$'\\n''y', so that every line stays one line.\n"
         "Options may be abbreviated as long as they stay unique; -- ends the options.\n"
         "An option given twice counts once, except --fixes; two modes, --backup with\n"
         "--no-backup, two ROMs, two different FILEs, and --check or --output beside an\n"
         "option they exclude are usage errors. --help and --version win over the rest.\n"
         "\n"
         "Exit status:\n"
         "  0  patched, or the report, the help or the version printed\n"
         "  1  ROM is missing, the run failed or was cancelled, or the output could not\n"
         "     be written\n"
         "  2  a usage error, reported before anything is touched\n";
}

Options ParseOptions(const std::vector<std::string>& args) {
  Argv argv(args);
  Options options;
  std::optional<Mode> mode;
  std::optional<std::string> modeBy, backupBy;
  // The first problem found; --help or --version given anywhere wins over it.
  std::optional<std::string> problem;
  optind = 0;  // Start afresh: both C libraries then read a new argument vector.
  opterr = 0;  // The problems are told in one line here, the same on every system.
  for (;;) {
    const int id = getopt_long(argv.Count(), argv.Get(), kShortOptions, kLongOptions, nullptr);
    if (id == -1) break;
    // Caught inside the loop, so that reading goes on after a problem and a later --help is still
    // seen.
    try {
      switch (id) {
        case kAllId:
          Choose(mode, Mode::All, "--all", modeBy);
          break;
        case kNoFixesId:
          Choose(mode, Mode::NoFixes, "--no-fixes", modeBy);
          break;
        case kFixesId:
          // Choose comes first: when the mode conflicts, it throws before any fix is added. A
          // repeated --fixes passes it and adds to the same list.
          Choose(mode, Mode::Specific, "--fixes", modeBy);
          AddFixes(optarg, options.fixes);
          break;
        case kBackupId:
          Choose(options.backup, TAnswer::Yes, "--backup", backupBy);
          break;
        case kNoBackupId:
          Choose(options.backup, TAnswer::No, "--no-backup", backupBy);
          break;
        case kOutputId:
          // An empty `output` means that the option was not given, here and in the later checks,
          // so an empty FILE must be refused.
          if (*optarg == '\0') throw UsageError("option '--output' needs a FILE");
          // The image is not written to standard output: FILE is always a file.
          if (std::string_view(optarg) == "-") {
            throw UsageError("option '--output' takes a file, not '-' (./- names a file called -)");
          }
          if (!options.output.empty() && !SameSpelling(options.output, optarg)) {
            throw UsageError("option '--output' is given two different files");
          }
          // Copied into a string, because optarg points into `argv`, which goes when this function
          // returns.
          options.output = optarg;
          break;
        case kCheckId:
          options.check = true;
          break;
        case kHelpId:
          options.help = true;
          break;
        case kVersionId:
          options.version = true;
          break;
        default:  // '?' or ':'
          // For a long option getopt has already stepped past the faulty word, so it lies just
          // before optind.
          throw UsageError(GetoptProblem(id, optopt, argv.Get()[optind - 1]));
      }
    } catch (const UsageError& error) {
      if (!problem) problem = error.what();
    }
  }
  // Returns before the mode, ROM and combinations are looked at: the other fields may then be
  // defaults or half filled.
  if (options.help || options.version) return options;
  if (problem) throw UsageError(*problem);
  // getopt_long moves the operands behind the options, so once it has returned -1 they are what is
  // left from optind on.
  const int operands = argv.Count() - optind;
  if (operands > 1) {
    throw UsageError("more than one ROM given: '" + std::string(argv.Get()[optind]) + "', '" +
                     argv.Get()[optind + 1] + "'");
  }
  if (operands == 1) options.rom = argv.Get()[optind];
  options.mode = mode.value_or(Mode::All);
  CheckCombinations(options, mode.has_value());
  return options;
}

TRunRequest RequestFor(const Options& options) {
  TRunRequest request;
  request.RomName = options.rom;
  request.OutputName = options.output;
  request.Backup = options.backup;
  // --all asks for "main" and "all", --no-fixes for "main" alone. Specific fixes go without
  // "main", and an empty LIST leaves the request with no keys.
  if (options.mode != Mode::Specific) request.Keys.push_back("main");
  if (options.mode == Mode::All) request.Keys.push_back("all");
  if (options.mode == Mode::Specific) {
    // In the patch set's order, whatever the order given.
    for (std::string_view key : kFixKeys) {
      if (std::find(options.fixes.begin(), options.fixes.end(), key) != options.fixes.end()) {
        request.Keys.emplace_back(key);
      }
    }
  }
  return request;
}

void CheckOutputOption(const Options& options, FileSystem& files) {
  if (options.output.empty()) return;
  try {
    quillane::CheckOutputIsAnotherFile(RequestFor(options), files);
  } catch (const Exception& error) {
    throw UsageError(error.what());
  }
}

}  // namespace quillane::cli
