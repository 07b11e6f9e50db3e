/*
 * Checks the command line in three stages and then the console's side of a run, all inside the
 * test process. ParseOptions turns the words after the program's name into Options or throws
 * UsageError, RequestFor turns Options into the patch keys, names and backup answer that a run
 * receives, and CheckOutputOption compares the output with the files there are. The parsing tests
 * are mostly tables walked by a loop, with the arguments printed when a row fails. ConsoleDialogs
 * reads and writes string streams, and the file checks use a file system in memory, so nothing
 * here needs a terminal or a real ROM.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "cli/console_dialogs.h"
#include "cli/options.h"
#include "patchset/builtin_patches.h"
#include "platform/memory_files.h"
#include "resources/version.h"
#include "ui/window_design.h"

namespace quillane::cli {
namespace {

// One command line and the patch keys it must give. The keys are compared as a vector, so their
// order counts as well as their presence.
struct KeysCase {
  std::vector<std::string> args;
  std::vector<std::string> keys;
};

TEST(CliOptions, EachModeGivesTheKeysOfTheWindowsMode) {
  // No mode at all means the same as --all. A --fixes list replaces "main" and "all" altogether,
  // so an empty list gives no keys, not even "main". Names in the list are taken in either case.
  const KeysCase cases[] = {
      {{}, {"main", "all"}},
      {{"--all"}, {"main", "all"}},
      {{"--no-fixes"}, {"main"}},
      {{"--fixes", "vanish,cayenne"}, {"cayenne", "vanish"}},  // The boxes' order.
      {{"--fixes=Ripple,EQUIP,evade"}, {"equip", "evade", "ripple"}},
      {{"--fixes", ""}, {}},
      {{"--fixes", "cayenne,equip,evade,ripple,vanish"},
       {"cayenne", "equip", "evade", "ripple", "vanish"}},
  };
  for (const KeysCase& c : cases) {
    EXPECT_EQ(RequestFor(ParseOptions(c.args)).Keys, c.keys) << ::testing::PrintToString(c.args);
  }
}

TEST(CliOptions, TheFixesAreThePatchSetsAndTheWindowHasABoxForEach) {
  std::vector<std::string> hints;
  // Collects the hints of the controls inside grpSpecific in the order of the table. Each hint
  // doubles as a patch key, so rewording a hint or moving a control changes what is compared
  // below.
  for (const design::Control& control : design::kControls) {
    if (control.parent == "grpSpecific") hints.emplace_back(control.hint);
  }
  // Ties three places together: the window's boxes, kFixKeys and the order RequestFor gives. A fix
  // added to one of them alone, or at another position, fails here.
  EXPECT_EQ(hints, std::vector<std::string>(kFixKeys.begin(), kFixKeys.end()));
  // Every fix given, the keys are the boxes' in their order.
  EXPECT_EQ(RequestFor(ParseOptions({"--fixes=vanish,ripple,evade,equip,cayenne"})).Keys, hints);
}

TEST(CliOptions, ReadsOptionsAsGnuToolsDo) {
  // The second row traces how lists add up: "vanish", then an empty list that neither adds nor
  // clears, then "vanish,evade", which leaves evade and vanish in the boxes' order.
  const KeysCase cases[] = {
      // A repeated --fixes adds its fixes; one named twice counts once.
      {{"--fixes", "cayenne", "--fixes", "equip"}, {"cayenne", "equip"}},
      {{"--fixes=vanish", "--fixes", "", "--fixes=vanish,evade"}, {"evade", "vanish"}},
      // Unique abbreviations, with the value joined by '=' or following.
      {{"--fix", "ripple"}, {"ripple"}},
      {{"--f=equip", "--no-b"}, {"equip"}},
      {{"--no-f"}, {"main"}},
      {{"--a"}, {"main", "all"}},
      // Operands anywhere among the options.
      {{"x.smc", "--no-fixes"}, {"main"}},
  };
  for (const KeysCase& c : cases) {
    EXPECT_EQ(RequestFor(ParseOptions(c.args)).Keys, c.keys) << ::testing::PrintToString(c.args);
  }
  // The keys can't show these fields, so they are read from the Options. After "--" the word "-x"
  // is the ROM's name rather than an option, and a lone "-" is taken as a name even without it.
  EXPECT_EQ(ParseOptions({"--f=equip", "--no-b"}).backup, TAnswer::No);
  EXPECT_EQ(ParseOptions({"x.smc", "--no-fixes"}).rom, "x.smc");
  EXPECT_EQ(ParseOptions({"--out", "o.smc", "--", "-x"}).output, "o.smc");
  EXPECT_EQ(ParseOptions({"--out", "o.smc", "--", "-x"}).rom, "-x");
  EXPECT_EQ(ParseOptions({"--no-backup", "-"}).rom, "-");
  EXPECT_EQ(ParseOptions({"--ch"}).check, true);
}

TEST(CliOptions, HelpAndVersionWinOverEverythingElse) {
  // Each row also holds something that would fail or compete by itself: an unknown option, two
  // modes, two ROMs, or --version. Help must still come back, whether the trouble stands before or
  // after it.
  const std::vector<std::vector<std::string>> helps = {
      {"--help", "--check", "--all"}, {"--bogus", "--help"}, {"--all", "--no-fixes", "-h"},
      {"--he"}, {"a.smc", "b.smc", "--help", "--version"}};
  for (const auto& args : helps) {
    EXPECT_TRUE(ParseOptions(args).help) << ::testing::PrintToString(args);
  }
  EXPECT_TRUE(ParseOptions({"--backup", "--no-backup", "--vers"}).version);
  EXPECT_TRUE(ParseOptions({"--fixes", "speed", "--version"}).version);
}

TEST(CliOptions, EachUsageErrorIsOneLineNamingTheProblem) {
  // The messages are compared whole, without the program's name or a newline. An abbreviation is
  // reported by its full name, so "--ch=x" speaks of '--check', while an unknown option is quoted
  // as typed, value included.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus=1'"},
      {{"--no"}, "option '--no' is ambiguous; possibilities: '--no-fixes' '--no-backup'"},
      {{"--all=yes"}, "option '--all' doesn't allow an argument"},
      {{"--ch=x"}, "option '--check' doesn't allow an argument"},
      {{"--help=x"}, "option '--help' doesn't allow an argument"},
      {{"--he=x"}, "option '--help' doesn't allow an argument"},
      {{"--version=x"}, "option '--version' doesn't allow an argument"},
      {{"--check="}, "option '--check' doesn't allow an argument"},
      {{"--no-fixes=x"}, "option '--no-fixes' doesn't allow an argument"},
      {{"--backup=yes"}, "option '--backup' doesn't allow an argument"},
      {{"--no-backup=x"}, "option '--no-backup' doesn't allow an argument"},
      {{"--all", "-xy"}, "invalid option -- 'x'"},
      {{"--fixes"}, "option '--fixes' requires an argument"},
      {{"--backup", "--out"}, "option '--output' requires an argument"},
      {{"-x"}, "invalid option -- 'x'"},
      {{"--fixes", "cayenne,speed"},
       "unknown fix 'speed' (the fixes: cayenne, equip, evade, ripple, vanish)"},
      {{"--all", "--fixes", "equip"}, "option '--fixes' conflicts with '--all'"},
      {{"--backup", "--no-backup"}, "option '--no-backup' conflicts with '--backup'"},
      {{"--output", "a", "--output=b"}, "option '--output' is given two different files"},
      {{"a.smc", "b.smc"}, "more than one ROM given: 'a.smc', 'b.smc'"},
      // The first problem is the one told.
      {{"--bogus", "--all", "--no-fixes"}, "unrecognized option '--bogus'"},
  };
  for (const auto& [args, message] : cases) {
    try {
      // Reaching the next line means nothing was thrown. The try block is used instead of
      // EXPECT_THROW because the message has to be compared too.
      ParseOptions(args);
      ADD_FAILURE() << ::testing::PrintToString(args) << " was taken";
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message) << ::testing::PrintToString(args);
    }
  }
  // The same parse again reads afresh: nothing is left of the last one.
  EXPECT_EQ(ParseOptions({"--no-fixes"}).mode, Mode::NoFixes);
}

TEST(CliOptions, HelpNamesEveryOptionTheDefaultRomAndTheExitStatuses) {
  const std::string help = HelpText();
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the usage line.
  EXPECT_EQ(help.rfind("Usage: quillane-cli ", 0), 0u);
  // The space after each option keeps a longer word that merely begins with the same letters from
  // satisfying the search.
  for (const char* text : {"--all ", "--no-fixes ", "--fixes=LIST ", "--backup ", "--no-backup ",
                           "--output=FILE ", "--check ", "-h, --help ", "--version ",
                           "cayenne, equip, evade, ripple, vanish", "ff6.smc", "Exit status:",
                           "\n  0 ", "\n  1 ", "\n  2 ", "given again, its fixes are added"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text;
  }
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    // Holds the help to 80 columns; a longer description has to be wrapped by hand or this fails.
    EXPECT_LE(line.size(), 80u) << line;
  }
  // Only the first line is compared, up to its newline, since the version text goes on after it.
  EXPECT_EQ(std::string(kVersionText).substr(0, std::string(kVersionText).find('\n')),
            "quillane-cli (Quillane) " QUILLANE_VERSION);
}

TEST(CliOptions, TheRomDefaultsToFf6SmcAndIsKeptExactly) {
  EXPECT_EQ(ParseOptions({}).rom, "ff6.smc");
  // Blanks at either end belong to the file's name; trimming them would make the run look for
  // another file.
  EXPECT_EQ(ParseOptions({"--no-backup", " My Rom.smc "}).rom, " My Rom.smc ");
  EXPECT_EQ(ParseOptions({"--", "--all"}).rom, "--all");
  EXPECT_EQ(RequestFor(ParseOptions({"x.sfc"})).RomName, "x.sfc");
}

TEST(CliOptions, BackupAnswers) {
  EXPECT_EQ(ParseOptions({"--backup"}).backup, TAnswer::Yes);
  EXPECT_EQ(ParseOptions({"--no-backup"}).backup, TAnswer::No);
  // The answer has three states, and unset must stay distinct from No: unset is what makes a run
  // ask.
  EXPECT_FALSE(ParseOptions({}).backup.has_value());
  // The run is handed the answer given, and asks only without one.
  EXPECT_EQ(RequestFor(ParseOptions({"--backup"})).Backup, TAnswer::Yes);
  EXPECT_EQ(RequestFor(ParseOptions({"--no-backup"})).Backup, TAnswer::No);
  EXPECT_FALSE(RequestFor(ParseOptions({})).Backup.has_value());
}

TEST(CliOptions, RejectsWhatItCannotCarryOut) {
  // "equip," is refused for its trailing comma, although a wholly empty list is accepted
  // elsewhere.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},           {"--fixes", "cayenne,speed"}, {"--fixes"},
      {"--fixes", "equip,"}, {"--all", "--no-fixes"},      {"--backup", "--no-backup"},
      {"a.smc", "b.smc"}};
  for (const auto& args : bad) {
    EXPECT_THROW(ParseOptions(args), UsageError) << ::testing::PrintToString(args);
  }
  // Saying the same thing twice is not a conflict.
  EXPECT_NO_THROW(ParseOptions({"--all", "--all", "--backup", "--backup"}));
}

TEST(CliOptions, CheckAndOutput) {
  const Options check = ParseOptions({"--check", "x.smc"});
  EXPECT_TRUE(check.check);
  EXPECT_EQ(check.rom, "x.smc");
  EXPECT_EQ(ParseOptions({"--check"}).rom, "ff6.smc");

  const Options output = ParseOptions({"--fixes", "equip", "--output", "out.smc"});
  EXPECT_EQ(output.output, "out.smc");
  EXPECT_EQ(RequestFor(output).OutputName, "out.smc");
  EXPECT_EQ(ParseOptions({"--output=out.smc"}).output, "out.smc");
  // Without --output the request carries an empty name, which therefore stands for patching the
  // ROM in place.
  EXPECT_EQ(RequestFor(ParseOptions({})).OutputName, "");
}

TEST(CliOptions, CheckAndOutputRefuseWhatMakesNoSenseBesideThem) {
  // An empty --fixes list still counts as choosing a mode, so it can't stand beside --check. The
  // pairs are given in both orders in places, because the order typed must not matter.
  const std::vector<std::vector<std::string>> bad = {
      {"--check", "--all"},         {"--check", "--no-fixes"},
      {"--check", "--fixes", ""},   {"--check", "--backup"},
      {"--no-backup", "--check"},   {"--check", "--output", "out.smc"},
      {"--output", "o", "--backup"}, {"--no-backup", "--output", "o"},
      {"--output"},                 {"--output", ""},
      {"--output", "-"},            {"--output", "a", "--output", "b"},
      {"--output", "a", "--output=b/../c"}};
  // FILE naming ROM or its backup is refused by the run, which tells the
  // files by their identity too (the program's tests cover it).
  for (const auto& args : bad) {
    EXPECT_THROW(ParseOptions(args), UsageError) << ::testing::PrintToString(args);
  }
}

// The run's own rule, told as a usage error before anything is touched.
TEST(CliOptions, AnOutputThatIsRomOrItsBackupIsAUsageError) {
  MemoryFileSystem files;
  // Only the ROM is put there. The backup's name is refused all the same, so the check can't
  // depend on a backup existing already.
  files.Put("ff6.smc", {1, 2, 3});
  const std::string another = "; write the patched copy to another file";
  const std::pair<std::vector<std::string>, std::string> refused[] = {
      {{"--output=./ff6.smc"}, "./ff6.smc is ff6.smc itself" + another},
      {{"--output=ff6.smc.BAK"}, "ff6.smc.BAK is ff6.smc's backup" + another},
  };
  for (const auto& [args, message] : refused) {
    try {
      // ParseOptions sees words only and accepts both rows; the comparison needs the file system,
      // which is why it is a separate step after parsing.
      CheckOutputOption(ParseOptions(args), files);
      ADD_FAILURE() << "no usage error for " << ::testing::PrintToString(args);
    } catch (const UsageError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
  EXPECT_NO_THROW(CheckOutputOption(ParseOptions({"--output=out.smc"}), files));
  EXPECT_NO_THROW(CheckOutputOption(ParseOptions({}), files));  // No output, nothing to refuse.
}

TEST(ConsoleDialogs, PrintsEachMessageOnOneLineOfItsStream) {
  std::istringstream in;
  std::ostringstream out, err;
  ConsoleDialogs dialogs(in, out, err);
  dialogs.NoteHeaderless();
  dialogs.ShowInformation("ff6.smc patched succesfully");
  dialogs.ShowError("Patch unsuccessful: Cannot open file ff6.smc");
  dialogs.ShowRomMissing("Rom file does not exist!");  // The error a run ends with.
  // Information goes to standard output as it is, while errors go to standard error behind the
  // program's name, so a script can separate the two.
  EXPECT_EQ(out.str(), "No copier header: patched 512 bytes lower.\nff6.smc patched succesfully\n");
  EXPECT_EQ(err.str(),
            "quillane-cli: Patch unsuccessful: Cannot open file ff6.smc\n"
            "quillane-cli: Rom file does not exist!\n");
}

TEST(ConsoleDialogs, AsksUntilItGetsAnAnswer) {
  // On the terminal, as other commands ask: standard output may be a file.
  const std::string asked = "Do you want to save a backup? [Y/n/c] ";
  // A cancel says so in a line of its own; at the end of input the
  // question's line is ended first.
  const std::string cancelled = "quillane-cli: cancelled: nothing was changed\n";
  // An empty line is Yes, but no line at all is Cancel. For "what\n" the question is asked, the
  // word is not understood, the question is asked again, the input ends, and so a newline and the
  // cancel line follow.
  const struct {
    const char* typed;
    TAnswer answer;
    std::string err;
  } cases[] = {
      {"\n", TAnswer::Yes, asked},
      {"y\n", TAnswer::Yes, asked},
      {"YES\n", TAnswer::Yes, asked},
      {"n\n", TAnswer::No, asked},
      {"No\n", TAnswer::No, asked},
      {"c\n", TAnswer::Cancel, asked + cancelled},
      {"Cancel\n", TAnswer::Cancel, asked + cancelled},
      {"maybe\nn\n", TAnswer::No, asked + asked},
      {"", TAnswer::Cancel, asked + "\n" + cancelled},
      {"what\n", TAnswer::Cancel, asked + asked + "\n" + cancelled},
      {"y", TAnswer::Yes, asked},  // The last line, unended, still answers.
  };
  for (const auto& c : cases) {
    std::istringstream in(c.typed);
    std::ostringstream out, err;
    ConsoleDialogs dialogs(in, out, err);
    EXPECT_EQ(dialogs.Confirm("Do you want to save a backup?"), c.answer) << c.typed;
    EXPECT_EQ(err.str(), c.err) << c.typed;
    // The question, its repeats and the cancel line must all stay off standard output.
    EXPECT_EQ(out.str(), "");
  }
}

}  // namespace
}  // namespace quillane::cli
