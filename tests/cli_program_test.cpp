// quillane-cli run as a program, in a folder of its own, as a script would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "cli/image_check.h"
#include "patcher/patcher.h"
#include "patchset/patchset.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

using test::kHeaderedSize;

struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string Slurp(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

/// Runs quillane-cli with `args` in `folder`, standard input from /dev/null,
/// after `inChild` has set up the child process.
Outcome RunCli(const std::filesystem::path& folder, std::vector<std::string> args,
               const std::function<void()>& inChild = [] {}) {
  std::filesystem::path outPath = folder / ".out", errPath = folder / ".err";
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    inChild();
    std::vector<char*> argv{const_cast<char*>(QUILLANE_CLI_PATH)};
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int out = ::open(outPath.c_str(), O_RDONLY), err = ::open(errPath.c_str(), O_RDONLY);
  outcome.out = Slurp(out), outcome.err = Slurp(err);
  ::close(out), ::close(err);
  std::filesystem::remove(outPath), std::filesystem::remove(errPath);
  return outcome;
}

/// The image after applying `keys` directly with the patcher.
Bytes Patched(const test::TempDir& dir, const Bytes& image, std::vector<std::string> keys) {
  std::string path = dir.File("expected.tmp");
  WriteAll(path, image);
  test::ApplyPatches(path, keys, BuiltinPatches());
  Bytes result = ReadAll(path);
  std::filesystem::remove(path);
  return result;
}

class CliProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteAll(rom, image); }
  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
  Bytes image = test::Pattern(kHeaderedSize);
};

TEST_F(CliProgramTest, PatchesFf6SmcInTheWorkingFolderWithABackup) {
  Outcome run = RunCli(dir.path(), {"--all", "--backup"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ff6.smc patched succesfully\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadAll(rom + ".BAK"), image);
  EXPECT_EQ(ReadAll(rom), Patched(dir, image, {"main", "all"}));
}

TEST_F(CliProgramTest, EachModeAppliesItsPatches) {
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"--no-fixes"}, {"main"}},
      {{"--fixes", "vanish,equip"}, {"equip", "vanish"}},
      {{"--fixes", ""}, {}}};
  for (const auto& [args, keys] : cases) {
    WriteAll(rom, image);
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--no-backup", "ff6.smc"});
    Outcome run = RunCli(dir.path(), all);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadAll(rom), Patched(dir, image, keys)) << ::testing::PrintToString(args);
  }
  EXPECT_FALSE(std::filesystem::exists(rom + ".BAK"));
}

TEST_F(CliProgramTest, FailuresExitWithOneAndSayWhyOnStandardError) {
  Outcome missing = RunCli(dir.path(), {"--no-backup", "none.smc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Rom file does not exist!\n");

  std::unique_ptr<File> holder = RealFileSystem().OpenReadWrite(rom);
  Outcome locked = RunCli(dir.path(), {"--backup"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err, "Patch unsuccessful: Cannot open file ff6.smc\n");
  holder.reset();
  EXPECT_EQ(ReadAll(rom), image);
}

TEST_F(CliProgramTest, UsageErrorsExitWithTwoBeforeTouchingAnything) {
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"}, {"--fixes", "speed", "--no-backup"}, {}, {"--all"}};
  for (const auto& args : cases) {
    Outcome run = RunCli(dir.path(), args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: quillane-cli"), std::string::npos);
  }
  EXPECT_EQ(ReadAll(rom), image);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

TEST_F(CliProgramTest, HelpAndVersion) {
  Outcome version = RunCli(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "Quillane 1.2\n");
  Outcome help = RunCli(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quillane-cli", 0), 0u);
}

TEST_F(CliProgramTest, AnImageWithoutHeaderComesOutAsTheHeaderedOneLessItsHeader) {
  const Bytes bare(image.begin() + 512, image.end());  // 3,145,728 bytes.
  WriteAll(rom, bare);
  Outcome run = RunCli(dir.path(), {"--all", "--no-backup"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "No copier header: patched 512 bytes lower.\nff6.smc patched succesfully\n");
  const Bytes headered = Patched(dir, image, {"main", "all"});
  EXPECT_EQ(ReadAll(rom), Bytes(headered.begin() + 512, headered.end()));
}

/// The stand-in image, written by its generator into `path`.
void MakeStandIn(const std::string& path, bool headerless = false) {
  const std::string command = std::string(QUILLANE_MAKE_IMAGE_PATH) +
                              (headerless ? " --headerless '" : " '") + path + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

/// The first line of what a shell command prints.
std::string Shell(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, pipe)) text = line;
    ::pclose(pipe);
  }
  return text.substr(0, text.find_first_of(" \n"));
}

std::string Report(const std::string& file, std::size_t size, const std::string& layout,
                   const std::string& crc32, const std::string& sha1, const std::string& image,
                   const std::string& status) {
  std::string text = "file: " + file + "\nsize: " + std::to_string(size) + " bytes\nlayout: " +
                     layout + "\ncrc32: " + crc32 + "\nsha1: " + sha1 + "\nimage: " + image + "\n";
  for (const char* key : {"main", "all", "cayenne", "equip", "evade", "ripple", "vanish"}) {
    text += std::string(key) + ": " + status + "\n";
  }
  return text;
}

timespec ModificationTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

TEST_F(CliProgramTest, CheckNamesTheStandInAndChangesNothing) {
  MakeStandIn(rom);
  const Bytes before = ReadAll(rom);
  const timespec modified = ModificationTime(rom);
  // Computed apart from the program: the cartridge data are the bytes after the header.
  const std::string sha1 = Shell("tail -c +513 '" + rom + "' | sha1sum");
  ASSERT_EQ(sha1.size(), 40u);

  Outcome check = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out, Report("ff6.smc", 3146240, "copier header", "363BDAA5", sha1,
                              "Quillane stand-in image, with copier header", "not applied"));
  EXPECT_EQ(ReadAll(rom), before);
  const timespec after = ModificationTime(rom);
  EXPECT_EQ(after.tv_sec, modified.tv_sec);
  EXPECT_EQ(after.tv_nsec, modified.tv_nsec);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});

  ASSERT_EQ(RunCli(dir.path(), {"--all", "--no-backup"}).status, 0);
  const Outcome patched = RunCli(dir.path(), {"--check", "ff6.smc"});
  EXPECT_EQ(patched.status, 0);
  const std::string patchedSha1 = Shell("tail -c +513 '" + rom + "' | sha1sum");
  EXPECT_NE(patched.out.find("sha1: " + patchedSha1 + "\nimage: unknown\nmain: applied\n"),
            std::string::npos)
      << patched.out;
  EXPECT_NE(patched.out.find("vanish: applied\n"), std::string::npos);
}

TEST_F(CliProgramTest, CheckKnowsTheStandInWithoutItsHeader) {
  MakeStandIn(rom, true);
  const std::string sha1 = Shell("sha1sum '" + rom + "'");
  Outcome check = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, Report("ff6.smc", 3145728, "no copier header", "363BDAA5", sha1,
                              "Quillane stand-in image, without copier header", "not applied"));
}

TEST_F(CliProgramTest, CheckAfterEquipAloneShowsMainNotApplied) {
  for (const bool bare : {false, true}) {
    MakeStandIn(rom, bare);
    ASSERT_EQ(RunCli(dir.path(), {"--fixes", "equip", "--no-backup"}).status, 0);
    const Outcome check = RunCli(dir.path(), {"--check"});
    EXPECT_EQ(check.status, 0) << check.err;
    const std::string layout = bare ? "no copier header" : "copier header";
    EXPECT_NE(check.out.find("layout: " + layout + "\n"), std::string::npos) << check.out;
    // ALL holds EQUIP's six records among its twelve.
    EXPECT_NE(check.out.find("main: not applied\nall: partly applied (6 of 12 records)\n"
                             "cayenne: not applied\nequip: applied\n"),
              std::string::npos)
        << check.out;
  }
}

TEST_F(CliProgramTest, CheckSharesTheFileWithReadersButNotWithARun) {
  {
    std::unique_ptr<File> reader = RealFileSystem().OpenShared(rom);
    EXPECT_EQ(RunCli(dir.path(), {"--check"}).status, 0);
  }
  std::unique_ptr<File> run = RealFileSystem().OpenReadWrite(rom);  // As a patch run holds it.
  Outcome locked = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err, "Cannot open file ff6.smc\n");
}

TEST_F(CliProgramTest, CheckOfAMissingFileSaysSoOnStandardError) {
  Outcome missing = RunCli(dir.path(), {"--check", "none.smc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "Rom file does not exist!\n");
}

TEST_F(CliProgramTest, CheckRefusesAFileTooSmallToBeAnImage) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{6}, std::size_t{100}, std::size_t{32767}}) {
    WriteAll(rom, test::Pattern(size, 3));
    Outcome check = RunCli(dir.path(), {"--check"});
    EXPECT_EQ(check.status, 1) << size;
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err, "ff6.smc is not a ROM image (" + std::to_string(size) + " bytes)\n");
    EXPECT_EQ(ReadAll(rom).size(), size);
  }
  WriteAll(rom, test::Pattern(32768, 3));  // One whole bank is an image.
  Outcome bank = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(bank.status, 0) << bank.err;
  EXPECT_NE(bank.out.find("size: 32768 bytes\nlayout: no copier header\n"), std::string::npos);
}

/// The digests of `start`, then zeros, then `end`, `size` bytes in all,
/// computed in memory in pieces of another size than the program reads.
Digests DigestsOfSparse(const Bytes& start, std::uint64_t size, const Bytes& end) {
  DigestStream digests;
  digests.Update(start);
  const Bytes zeros(3 << 20 | 5, 0);
  for (std::uint64_t left = size - start.size() - end.size(); left > 0;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    digests.Update(std::span(zeros).first(piece));
    left -= piece;
  }
  digests.Update(end);
  return digests.Finish();
}

TEST_F(CliProgramTest, CheckReadsAnImageLargerThan4GiBInBoundedMemory) {
  // Sparse: 4 GiB and 1 MiB of which only the first and the last MiB hold data.
  constexpr std::uint64_t kSize = (std::uint64_t{1} << 32) + (1 << 20);
  const Bytes start = test::Pattern(1 << 20, 11), end = test::Pattern(1 << 20, 12);
  {
    const int fd = ::open(rom.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    ASSERT_EQ(::pwrite(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    ASSERT_EQ(::pwrite(fd, end.data(), end.size(), static_cast<off_t>(kSize - end.size())),
              static_cast<ssize_t>(end.size()));
    ::close(fd);
  }
  const Outcome check = RunCli(dir.path(), {"--check"}, [] {
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer reserves far more address space than this.
    rlimit limit{128 << 20, 128 << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
#endif
  });
  // The address space of 128 MiB is the bound (reading the image whole
  // would need 4 GiB). The largest resident set can't tell: a forked child
  // counts its parent's pages until it starts the program.
  EXPECT_EQ(check.status, 0) << check.err;
  // A whole number of 32 KiB banks: no copier header, so every byte is hashed.
  const Digests expected = DigestsOfSparse(start, kSize, end);
  EXPECT_EQ(check.out.substr(0, check.out.find("image: ")),
            "file: ff6.smc\nsize: 4296015872 bytes\nlayout: no copier header\n"
            "crc32: " +
                cli::Crc32Text(expected.crc32) +
                "\n"
                "sha1: " +
                cli::Sha1Text(expected.sha1) + "\n");
}

TEST_F(CliProgramTest, OutputPatchesACopyAndLeavesTheRomUntouched) {
  Outcome run = RunCli(dir.path(), {"--fixes", "equip,vanish", "--output", "out.smc"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.smc patched succesfully\n");
  EXPECT_EQ(ReadAll(rom), image);
  EXPECT_EQ(ReadAll(dir.File("out.smc")), Patched(dir, image, {"equip", "vanish"}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "out.smc"}));

  Outcome missing = RunCli(dir.path(), {"--output", "out.smc", "none.smc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "Rom file does not exist!\n");
}

TEST_F(CliProgramTest, CheckAndOutputMisusedAreUsageErrors) {
  ASSERT_EQ(::link(rom.c_str(), dir.File("link.smc").c_str()), 0);
  const std::vector<std::vector<std::string>> cases = {{"--check", "--all"},
                                                       {"--check", "--no-backup"},
                                                       {"--check", "--output", "out.smc"},
                                                       {"--output", "out.smc", "--backup"},
                                                       {"--output", "ff6.smc"},
                                                       {"--output", "./ff6.smc"},
                                                       {"--output", "link.smc"}};
  for (const auto& args : cases) {
    Outcome run = RunCli(dir.path(), args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: quillane-cli"), std::string::npos);
  }
  EXPECT_EQ(ReadAll(rom), image);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "link.smc"}));
}

/// Runs quillane-cli on a terminal in `folder`, typing `typed` at its prompt.
Outcome RunCliOnTerminal(const std::filesystem::path& folder, const std::string& typed) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execl(QUILLANE_CLI_PATH, QUILLANE_CLI_PATH, "--all", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  char buffer[256];
  while (screen.find("[Y/n/c]") == std::string::npos) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<size_t>(n));
  }
  if (::write(master, typed.data(), typed.size()) < 0) screen += "(write failed)";
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, screen, ""};
}

TEST_F(CliProgramTest, AsksAboutTheBackupOnATerminal) {
  Outcome cancelled = RunCliOnTerminal(dir.path(), "c\n");
  EXPECT_EQ(cancelled.status, 1);
  EXPECT_NE(cancelled.out.find("Do you want to save a backup? [Y/n/c]"), std::string::npos);
  EXPECT_EQ(ReadAll(rom), image);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});

  Outcome yes = RunCliOnTerminal(dir.path(), "\n");  // Enter means Yes.
  EXPECT_EQ(yes.status, 0);
  EXPECT_EQ(ReadAll(rom + ".BAK"), image);
}

}  // namespace
}  // namespace quillane
