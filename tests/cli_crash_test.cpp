// quillane-cli killed, or interrupted, in the middle of a run, as a person
// would meet it: strace stops the real program at its k-th write, then the
// same command is run again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;

struct Outcome {
  int status = -1;  ///< The exit status, or 128 + the signal that ended it.
  std::string out;
};

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

/// Runs quillane-cli with `args` in `folder`, under strace when `inject`
/// names a fault to inject (strace's -e inject= argument).
Outcome RunCli(const test::TempDir& folder, const std::string& args,
               const std::string& inject = "") {
  const std::string out = folder.File(".out");
  std::string command = "cd " + Quoted(folder.path().string()) + " && exec ";
  if (!inject.empty()) command += "strace -o /dev/null -e inject=" + inject + " ";
  command += Quoted(QUILLANE_CLI_PATH) + " " + args + " > .out 2>&1 < /dev/null";
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                         : -1;
  std::ifstream text(out);
  std::stringstream buffer;
  buffer << text.rdbuf();
  outcome.out = buffer.str();
  std::filesystem::remove(out);
  return outcome;
}

/// The stand-in image, written by its generator into `path`.
Bytes StandIn(const std::string& path, bool headerless = false) {
  const std::string command = std::string(QUILLANE_MAKE_IMAGE_PATH) +
                              (headerless ? " --headerless " : " ") + Quoted(path);
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ReadAll(path);
}

class CliCrashTest : public ::testing::Test {
 protected:
  /// What one uninterrupted run of `args` makes of the stand-in image.
  Bytes Uninterrupted(const std::string& args, bool headerless = false) {
    test::TempDir clean;
    StandIn(clean.File("ff6.smc"), headerless);
    EXPECT_EQ(RunCli(clean, args).status, 0);
    return ReadAll(clean.File("ff6.smc"));
  }

  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
};

TEST_F(CliCrashTest, KilledAtAnyWriteTheSameCommandAgainGivesTheWholeResult) {
  struct Case {
    std::string args;
    bool headerless;
    std::vector<int> writes;  ///< Which positioned write of the image the kill comes at.
  };
  const Case cases[] = {
      {"--all --no-backup", false, {1, 2, 10, 100, 500, 1000, 1500, 1800, 1926}},
      {"--all --no-backup", true, {1, 700, 1400, 1926}},
      {"--no-fixes --no-backup", false, {3, 1000, 1914}},
      {"--fixes cayenne,equip,vanish --no-backup", false, {1, 4, 8}},
  };
  for (const Case& c : cases) {
    const Bytes expected = Uninterrupted(c.args, c.headerless);
    for (int k : c.writes) {
      SCOPED_TRACE(c.args + (c.headerless ? " headerless" : "") + ", killed at write " +
                   std::to_string(k));
      const Bytes original = StandIn(rom, c.headerless);
      const Outcome killed =
          RunCli(dir, c.args, "pwrite64:signal=SIGKILL:when=" + std::to_string(k));
      EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.out;
      EXPECT_EQ(killed.out, "");
      EXPECT_NE(ReadAll(rom), expected);
      const Outcome again = RunCli(dir, c.args);
      EXPECT_EQ(again.status, 0) << again.out;
      EXPECT_EQ(ReadAll(rom), expected);
    }
  }
}

TEST_F(CliCrashTest, BetweenAKillAndTheNextRunCheckSaysPartlyApplied) {
  StandIn(rom);
  ASSERT_EQ(RunCli(dir, "--all --no-backup", "pwrite64:signal=SIGKILL:when=900").status,
            128 + SIGKILL);
  const Outcome check = RunCli(dir, "--check");
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find("\nmain: partly applied ("), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("\nall: not applied\n"), std::string::npos) << check.out;
}

TEST_F(CliCrashTest, AKilledRunWithABackupThenTheSameCommandKeepsTheCleanBackup) {
  const Bytes expected = Uninterrupted("--all --backup");
  const Bytes clean = StandIn(rom);
  ASSERT_EQ(RunCli(dir, "--all --backup", "pwrite64:signal=SIGKILL:when=900").status,
            128 + SIGKILL);
  EXPECT_EQ(ReadAll(rom + ".BAK"), clean);
  const Outcome again = RunCli(dir, "--all --backup");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.out,
            "Kept ff6.smc.BAK: it holds the image before any patch.\n"
            "ff6.smc patched succesfully\n");
  EXPECT_EQ(ReadAll(rom), expected);
  EXPECT_EQ(ReadAll(rom + ".BAK"), clean);
}

TEST_F(CliCrashTest, TranslatingThenAddingFixesWithBackupsKeepsTheCleanImage) {
  const Bytes clean = StandIn(rom);
  EXPECT_EQ(RunCli(dir, "--no-fixes --backup").out, "ff6.smc patched succesfully\n");
  const Outcome fixes = RunCli(dir, "--fixes cayenne,evade --backup");
  EXPECT_EQ(fixes.status, 0);
  EXPECT_EQ(fixes.out,
            "Kept ff6.smc.BAK: it holds the image before any patch.\n"
            "ff6.smc patched succesfully\n");
  EXPECT_EQ(ReadAll(rom + ".BAK"), clean);
}

TEST_F(CliCrashTest, AnInterruptDuringABackupLeavesNoTemporaryFile) {
  // The copy is written in 64 KiB pieces; the interrupt comes with the
  // twentieth write, well inside the copy even where a sanitizer writes first.
  // The backup is finished, then the interrupt ends the program.
  for (const char* signal : {"SIGINT", "SIGTERM", "SIGHUP"}) {
    SCOPED_TRACE(signal);
    const Bytes original = StandIn(rom);
    const Outcome run =
        RunCli(dir, "--all --backup", std::string("write:signal=") + signal + ":when=20");
    EXPECT_GT(run.status, 128) << "the interrupt must still end the program";
    EXPECT_EQ(run.out, "");
    // The backup is whole; nothing else was left.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"}));
    EXPECT_EQ(ReadAll(rom), original);
    EXPECT_EQ(ReadAll(rom + ".BAK"), original);
    std::filesystem::remove(rom + ".BAK");
  }
}

TEST_F(CliCrashTest, AnInterruptDuringOutputCancelsItAndLeavesFileAsItWas) {
  const Bytes patched = Uninterrupted("--all --no-backup");
  const Bytes earlier = test::Pattern(70000, 5);
  struct Case {
    std::string at;  ///< The system call the interrupt comes with, and which one.
    bool earlierFile;
    bool moved = false;  ///< It comes with the move itself: FILE is then whole.
  };
  const Case cases[] = {
      {"write:when=1", false},  // The copy's first piece.
      {"write:when=20", false},
      {"write:when=20", true},
      {"pwrite64:when=1", false},  // The first record patched into the copy.
      {"pwrite64:when=1500", true},
      {"fdatasync:when=2", false},  // The copy pushed to the disk, before its move.
      {"fdatasync:when=2", true},
      {"rename:when=1", false, true},
      {"rename:when=1", true, true},
  };
  for (const Case& c : cases) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string name = signal == SIGINT    ? "SIGINT"
                               : signal == SIGTERM ? "SIGTERM"
                                                   : "SIGHUP";
      SCOPED_TRACE(c.at + (c.earlierFile ? ", over an earlier FILE, " : ", ") + name);
      const Bytes original = StandIn(rom);
      if (c.earlierFile) test::WriteAll(dir.File("out.smc"), earlier);
      const std::size_t colon = c.at.find(':');
      const Outcome run = RunCli(dir, "--all --output out.smc",
                                 c.at.substr(0, colon) + ":signal=" + name + c.at.substr(colon));
      // Ended by the interrupt, as the shell tells it (130, 143, 129).
      EXPECT_EQ(run.status, 128 + signal);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(ReadAll(rom), original);
      const bool made = c.moved || c.earlierFile;
      const std::vector<std::string> names = made ? std::vector<std::string>{"ff6.smc", "out.smc"}
                                                  : std::vector<std::string>{"ff6.smc"};
      EXPECT_EQ(dir.Names(), names);
      if (made) {
        EXPECT_EQ(ReadAll(dir.File("out.smc")), c.moved ? patched : earlier);
      }
      std::filesystem::remove(dir.File("out.smc"));
    }
  }
}

/// The names in `names` that begin with `prefix`.
std::vector<std::string> NamesStarting(const std::vector<std::string>& names,
                                       const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& name : names) {
    if (name.rfind(prefix, 0) == 0) found.push_back(name);
  }
  return found;
}

TEST_F(CliCrashTest, AKilledRunsCopyIsNamedByCheckAndRemovedByTheNextRunWhichSaysSo) {
  struct Case {
    std::string args, inject, made;
  };
  const Case cases[] = {
      // In the backup's copy, in the copy --output patches, and in its patching.
      {"--all --backup", "write:signal=SIGKILL:when=20", "ff6.smc.BAK"},
      {"--all --output out.smc", "write:signal=SIGKILL:when=20", "out.smc"},
      {"--all --output out.smc", "pwrite64:signal=SIGKILL:when=900", "out.smc"},
  };
  const Bytes patched = Uninterrupted("--all --no-backup");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + ", " + c.inject);
    const Bytes original = StandIn(rom);
    ASSERT_EQ(RunCli(dir, c.args, c.inject).status, 128 + SIGKILL);
    const std::vector<std::string> left = NamesStarting(dir.Names(), c.made + ".tmp-quillane-");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", left[0]}));
    if (c.made == "ff6.smc.BAK") {
      const Outcome check = RunCli(dir, "--check");
      EXPECT_NE(check.out.find("\nleftover: " + left[0] + "\n"), std::string::npos) << check.out;
    }
    const Outcome again = RunCli(dir, c.args);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, "Removed " + left[0] + ", a copy an earlier run left unfinished.\n" +
                             (c.made == "out.smc" ? "out.smc" : "ff6.smc") +
                             " patched succesfully\n");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", c.made}));
    EXPECT_EQ(ReadAll(dir.File(c.made)), c.made == "out.smc" ? patched : original);
    EXPECT_EQ(ReadAll(rom), c.made == "out.smc" ? original : patched);
    std::filesystem::remove(dir.File(c.made));
  }
}

TEST_F(CliCrashTest, TheCopyOfARunStillWritingIsLeftToIt) {
  // The first run stops for three seconds inside its copy; a second run
  // into the same file starts meanwhile, once the first's copy is there.
  const Bytes original = StandIn(rom);
  const std::string cli = Quoted(QUILLANE_CLI_PATH) + " --all --output out.smc ff6.smc";
  const std::string command =
      "cd " + Quoted(dir.path().string()) +
      // LeakSanitizer, in the sanitizer build, can't run under strace.
      " && { ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -o /dev/null"
      " -e inject=write:delay_enter=3000000:when=20 " +
      cli +
      " > .first 2>&1 < /dev/null & first=$!; }"
      " && tries=0 && until ls out.smc.tmp-quillane-* > /dev/null 2>&1 || [ $tries -gt 200 ];"
      " do sleep 0.05; tries=$((tries + 1)); done"
      " && { " +
      cli +
      " > .second 2>&1 < /dev/null; echo $? >> .second; }"
      " && { wait $first; echo $? >> .first; }";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream first(dir.File(".first")), second(dir.File(".second"));
  const std::string firstSaid((std::istreambuf_iterator<char>(first)), {});
  const std::string secondSaid((std::istreambuf_iterator<char>(second)), {});
  EXPECT_EQ(secondSaid, "out.smc patched succesfully\n0\n");
  EXPECT_EQ(firstSaid, "out.smc patched succesfully\n0\n");
  std::filesystem::remove(dir.File(".first"));
  std::filesystem::remove(dir.File(".second"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "out.smc"}));
  EXPECT_EQ(ReadAll(dir.File("out.smc")), Uninterrupted("--all --no-backup"));
  EXPECT_EQ(ReadAll(rom), original);
}

}  // namespace
}  // namespace quillane
