#include <gtest/gtest.h>

#include <sstream>

#include "cli/console_dialogs.h"
#include "cli/options.h"

namespace quillane::cli {
namespace {

struct KeysCase {
  std::vector<std::string> args;
  std::vector<std::string> keys;
};

TEST(CliOptions, EachModeGivesTheKeysOfTheWindowsMode) {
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
    TRunState state = RunStateFor(ParseOptions(c.args));
    EXPECT_EQ(PatchKeys(state), c.keys) << ::testing::PrintToString(c.args);
    EXPECT_EQ(state.Fixes.size(), 5u);
  }
}

TEST(CliOptions, TheRomDefaultsToFf6SmcAndIsKeptExactly) {
  EXPECT_EQ(ParseOptions({}).rom, "ff6.smc");
  EXPECT_EQ(ParseOptions({"--no-backup", " My Rom.smc "}).rom, " My Rom.smc ");
  EXPECT_EQ(ParseOptions({"--", "--all"}).rom, "--all");
  EXPECT_EQ(RunStateFor(ParseOptions({"x.sfc"})).RomName, "x.sfc");
}

TEST(CliOptions, BackupAnswers) {
  EXPECT_EQ(ParseOptions({"--backup"}).backup, TAnswer::Yes);
  EXPECT_EQ(ParseOptions({"--no-backup"}).backup, TAnswer::No);
  EXPECT_FALSE(ParseOptions({}).backup.has_value());
}

TEST(CliOptions, RejectsWhatItCannotCarryOut) {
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
  EXPECT_EQ(RunStateFor(output).OutputName, "out.smc");
  EXPECT_EQ(ParseOptions({"--output=out.smc"}).output, "out.smc");
  EXPECT_EQ(RunStateFor(ParseOptions({})).OutputName, "");
}

TEST(CliOptions, CheckAndOutputRefuseWhatMakesNoSenseBesideThem) {
  const std::vector<std::vector<std::string>> bad = {
      {"--check", "--all"},         {"--check", "--no-fixes"},
      {"--check", "--fixes", ""},   {"--check", "--backup"},
      {"--no-backup", "--check"},   {"--check", "--output", "out.smc"},
      {"--output", "o", "--backup"}, {"--no-backup", "--output", "o"},
      {"--output"},                 {"--output", ""},
      {"--output", "ff6.smc"},      {"--output", "a", "--output", "b"},
      {"--output", "x.smc", "x.smc"}};
  for (const auto& args : bad) {
    EXPECT_THROW(ParseOptions(args), UsageError) << ::testing::PrintToString(args);
  }
}

TEST(ConsoleDialogs, PrintsEachMessageOnOneLineOfItsStream) {
  std::istringstream in;
  std::ostringstream out, err;
  ConsoleDialogs dialogs(TAnswer::No, in, out, err);
  EXPECT_EQ(dialogs.Confirm("Do you want to save a backup?"), TAnswer::No);
  dialogs.NoteHeaderless();
  dialogs.ShowInformation("ff6.smc patched succesfully");
  dialogs.ShowError("Patch unsuccessful: Cannot open file ff6.smc");
  EXPECT_EQ(out.str(), "No copier header: patched 512 bytes lower.\nff6.smc patched succesfully\n");
  EXPECT_EQ(err.str(), "Patch unsuccessful: Cannot open file ff6.smc\n");
}

TEST(ConsoleDialogs, AsksUntilItGetsAnAnswer) {
  const std::pair<const char*, TAnswer> cases[] = {
      {"\n", TAnswer::Yes},        {"y\n", TAnswer::Yes}, {"YES\n", TAnswer::Yes},
      {"n\n", TAnswer::No},        {"No\n", TAnswer::No}, {"c\n", TAnswer::Cancel},
      {"maybe\nn\n", TAnswer::No}, {"", TAnswer::Cancel}, {"what\n", TAnswer::Cancel}};
  for (auto [typed, answer] : cases) {
    std::istringstream in(typed);
    std::ostringstream out, err;
    ConsoleDialogs dialogs(std::nullopt, in, out, err);
    EXPECT_EQ(dialogs.Confirm("Do you want to save a backup?"), answer) << typed;
    EXPECT_EQ(out.str().rfind("Do you want to save a backup? [Y/n/c] ", 0), 0u);
  }
}

}  // namespace
}  // namespace quillane::cli
