// quillane-cli run as a program, in a folder of its own, as a script would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <map>

#include "cli/console_dialogs.h"
#include "run/image_report.h"
#include "cli/options.h"
#include "patcher/patcher.h"
#include "patchset/builtin_patches.h"
#include "resources/version.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

using test::kHeaderedSize;

struct Outcome {
  int status = -1;  ///< The exit status; -1 when a signal ended the program.
  // The whole text of each stream. RunCliOnTerminal instead puts all that the screen showed into
  // out and leaves err empty, because a terminal mixes the two.
  std::string out, err;
  int signal = 0;  ///< The signal that ended it, if one did.
};

// Reads until the end of the file or the first error, which ends the text in the same way. A
// descriptor that could not be opened therefore gives an empty string.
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
  // Files take the output rather than pipes, so the program can write any amount while the parent
  // just waits. They lie in the folder under test and have to be gone before a test lists its
  // names.
  std::filesystem::path outPath = folder / ".out", errPath = folder / ".err";
  pid_t pid = ::fork();
  if (pid == 0) {
    // The three streams are opened before inChild runs. A child that then gives up root or sees
    // its folder become read-only keeps the descriptors it already has.
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0), ::dup2(out, 1), ::dup2(err, 2);
    // The statuses 126 and 127 tell a child that couldn't enter the folder, or couldn't start the
    // program, from the 0, 1 and 2 that the tests expect of the program itself.
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // Runs last before the program starts, after the streams and the folder are in place, so it
    // may close or replace either. Resource limits, ignored signals, a pending alarm and the
    // environment all pass on through execv.
    inChild();
    std::vector<char*> argv{const_cast<char*>(QUILLANE_CLI_PATH)};
    // The pointers lead into args, which was taken by value, so the strings are the child's own
    // and live until execv replaces the process.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  Outcome outcome;
  // Either the status or the signal is meaningful, never both: a program ended by a signal has
  // status -1, and one that exited has signal 0.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Opened only after waitpid has returned, when the program can write no more, so the texts are
  // complete.
  int out = ::open(outPath.c_str(), O_RDONLY), err = ::open(errPath.c_str(), O_RDONLY);
  outcome.out = Slurp(out), outcome.err = Slurp(err);
  ::close(out), ::close(err);
  // Removed here so that dir.Names() in the tests lists just what the program itself left.
  std::filesystem::remove(outPath), std::filesystem::remove(errPath);
  return outcome;
}

/// The image after applying `keys` directly with the patcher.
Bytes Patched(const test::TempDir& dir, const Bytes& image, std::vector<std::string> keys) {
  // A scratch file in the test's own folder, removed again before returning. The image passed in
  // is not altered, so a test can derive several expectations from the same bytes.
  std::string path = dir.File("expected.tmp");
  WriteAll(path, image);
  // The keys go to the patcher as given, in order and with repeats. Callers list them in the order
  // a run would apply them; an empty list gives the image back unchanged.
  test::ApplyPatches(path, keys, BuiltinPatches());
  Bytes result = ReadAll(path);
  std::filesystem::remove(path);
  return result;
}

/// The first word of what a shell command prints.
std::string Shell(const std::string& command) {
  std::string text;
  // If the shell can't be started the result is an empty string, so a caller that relies on a
  // digest should check its length of 40.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, pipe)) text = line;
    ::pclose(pipe);
  }
  // sha1sum prints the digest, blanks and a file name; cutting at the first blank or newline
  // leaves the digest alone. Text with neither is returned whole, since substr accepts npos as a
  // length.
  return text.substr(0, text.find_first_of(" \n"));
}

/// The note a run prints before patching `name` in `folder`, an image with
/// a copier header that IMAGES does not list; its SHA-1 computed apart.
std::string NoteFor(const std::filesystem::path& folder, const std::string& name) {
  // tail counts bytes from 1, so +513 skips exactly the 512 bytes of the header. Call this before
  // the run: patching changes the bytes, while the note gives the SHA-1 of the image as it was
  // found.
  const std::string sha1 = Shell("tail -c +513 '" + (folder / name).string() + "' | sha1sum");
  return "quillane-cli: note: " + name + " is not an image these patches are made for (SHA-1 " +
         sha1 + "); 'quillane-cli --check' tells more\n";
}

// The second and last line of a usage error, kept with its newline so that whole outputs can be
// compared.
constexpr const char* kTryHelp = "Try 'quillane-cli --help' for more information.\n";

// Gives each test a folder of its own that holds one file, ff6.smc, with a pattern of 3,146,240
// bytes: 3,145,728 of image after a header of 512. Being a pattern, it is an image the program
// doesn't know, so a patch run adds its note to standard error.
class CliProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteAll(rom, image); }
  test::TempDir dir;
  // Initialised from dir, which must therefore stay declared above it.
  std::string rom = dir.File("ff6.smc");
  Bytes image = test::Pattern(kHeaderedSize);
};

TEST_F(CliProgramTest, PatchesFf6SmcInTheWorkingFolderWithABackup) {
  const std::string note = NoteFor(dir.path(), "ff6.smc");  // The pattern is no known image.
  Outcome run = RunCli(dir.path(), {"--all", "--backup"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ff6.smc patched succesfully\n");
  // The note goes to standard error and leaves the status at 0, so a script must not take text
  // there as a failure.
  EXPECT_EQ(run.err, note);
  EXPECT_EQ(ReadAll(rom + ".BAK"), image);
  EXPECT_EQ(ReadAll(rom), Patched(dir, image, {"main", "all"}));
}

TEST_F(CliProgramTest, EachModeAppliesItsPatches) {
  // The last row patches nothing at all and must still succeed, leaving the image byte for byte as
  // it was.
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{"--no-fixes"}, {"main"}},
      {{"--fixes", "vanish,equip"}, {"equip", "vanish"}},
      {{"--fixes", ""}, {}}};
  for (const auto& [args, keys] : cases) {
    // The run before has patched the file in place, so each row starts again from the unpatched
    // pattern.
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
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "quillane-cli: Rom file does not exist!\n");

  // Held by this process in the way a patch run holds it, for as long as holder lives. The child's
  // attempt to open the same file must then fail instead of waiting.
  std::unique_ptr<File> holder = RealFileSystem().OpenReadWrite(rom);
  Outcome locked = RunCli(dir.path(), {"--backup"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err,
            "quillane-cli: Patch unsuccessful: Cannot open file ff6.smc: it is being patched by "
            "another program\n");
  holder.reset();
  EXPECT_EQ(ReadAll(rom), image);
}

TEST_F(CliProgramTest, UsageErrorsExitWithTwoBeforeTouchingAnything) {
  // The last two rows are usage errors only because of how RunCli works: standard input is
  // /dev/null, not a terminal, so a run without a backup answer has nobody to ask.
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"}, {"--fixes", "speed", "--no-backup"}, {}, {"--all"}};
  for (const auto& args : cases) {
    Outcome run = RunCli(dir.path(), args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    // One line naming the problem, then the hint.
    EXPECT_EQ(run.err.rfind("quillane-cli: ", 0), 0u) << run.err;
    // Places the first newline just before the hint, so exactly one line comes ahead of it. For
    // --frobnicate the problem takes 48 characters, the newline 1 and the hint 48, making 97 in
    // all, and 97 - 48 - 1 gives position 48.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - std::string(kTryHelp).size() - 1) << run.err;
    EXPECT_TRUE(run.err.ends_with(kTryHelp)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadAll(rom), image);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

TEST_F(CliProgramTest, HelpAndVersion) {
  Outcome version = RunCli(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, cli::kVersionText);
  EXPECT_EQ(version.out.rfind("quillane-cli (Quillane) " QUILLANE_VERSION "\nCopyright (C) ", 0),
            0u);
  Outcome help = RunCli(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, cli::HelpText());
  EXPECT_EQ(help.out.rfind("Usage: quillane-cli", 0), 0u);
}

TEST_F(CliProgramTest, AnImageWithoutHeaderComesOutAsTheHeaderedOneLessItsHeader) {
  const Bytes bare(image.begin() + 512, image.end());  // 3,145,728 bytes.
  WriteAll(rom, bare);
  Outcome run = RunCli(dir.path(), {"--all", "--no-backup"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "No copier header: patched 512 bytes lower.\nff6.smc patched succesfully\n");
  // Only the beginning is compared, because NoteFor skips 512 bytes and would compute the SHA-1 of
  // the wrong part of an image without a header.
  EXPECT_NE(run.err.find("quillane-cli: note: ff6.smc is not an image"), std::string::npos);
  // The expectation comes from patching the headered image and cutting its header off afterwards.
  // It matches only if the run moved each record exactly 512 bytes down.
  const Bytes headered = Patched(dir, image, {"main", "all"});
  EXPECT_EQ(ReadAll(rom), Bytes(headered.begin() + 512, headered.end()));
}

/// The stand-in image, written by its generator into `path`.
void MakeStandIn(const std::string& path, bool headerless = false) {
  const std::string command = std::string(QUILLANE_MAKE_IMAGE_PATH) +
                              (headerless ? " --headerless '" : " '") + path + "'";
  // A fatal assertion leaves just this function, which has to return void for it; the calling test
  // goes on with whatever file is there.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Builds the report --check must print for a ROM image in which each patch has the same status. It
// has 14 lines: seven about the file and then one for each of the seven keys, in the order listed
// here.
std::string Report(const std::string& file, std::size_t size, const std::string& layout,
                   const std::string& crc32, const std::string& sha1, const std::string& image,
                   const std::string& status) {
  std::string text = "file: " + file + "\nsize: " + std::to_string(size) + " bytes\nformat: ROM image\nlayout: " +
                     layout + "\ncrc32: " + crc32 + "\nsha1: " + sha1 + "\nimage: " + image + "\n";
  for (const char* key : {"main", "all", "cayenne", "equip", "evade", "ripple", "vanish"}) {
    text += std::string(key) + ": " + status + "\n";
  }
  return text;
}

// The time comes with its nanoseconds. The structure starts out zeroed, so a file that can't be
// examined gives time 0.
timespec ModificationTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

// Used as the user and the group alike.
constexpr uid_t kNobody = 65534;

/// In the child: gives up root, so that permissions bite as they do for a user.
void AsAUser() {
  // The group goes first, because a process that has given up root may no longer change it. A test
  // that isn't run by root skips all this, being a plain user already. Status 125 marks a change
  // that failed.
  if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(125);
}

TEST_F(CliProgramTest, EveryFailureNamesItsFileAndTheReason) {
  // An image the program knows, so no note precedes the error and standard error can be compared
  // whole.
  MakeStandIn(rom);
  const Bytes standIn = ReadAll(rom);
  const std::string prefix = "quillane-cli: Patch unsuccessful: ";
  const std::string patching = ": it is being patched by another program\n";
  /// Who holds the image while the command runs.
  enum class Holder { None, Run, Check };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
    mode_t romMode = 0666, folderMode = 0777;  ///< As the user finds them.
    Holder holder = Holder::None;
    // In bytes; infinity means that the child sets no limit.
    rlim_t fileSizeLimit = RLIM_INFINITY;
    bool readOnlyMount = false;  ///< The folder seen through a read-only mount.
  };
  constexpr int kNoMount = 124;  // The child could not make the mount.
  // The limit of 1,000,000 bytes in the last row lies below the image's 3,146,240, so the backup
  // fails partway through. The checks below then ask that the unfinished file be gone. Errors of
  // --check lack the words "Patch unsuccessful", as nothing was to be patched.
  const Case cases[] = {
      {"a read-only mount", {"--all", "--backup"},
       prefix + "Cannot open file ff6.smc: Read-only file system\n", 0666, 0777, Holder::None,
       RLIM_INFINITY, true},
      {"a read-only image", {"--all", "--no-backup"},
       prefix + "Cannot open file ff6.smc: Permission denied\n", 0444},
      {"an unreadable image, checked", {"--check"},
       "quillane-cli: Cannot open file ff6.smc: Permission denied\n", 0000},
      {"a read-only folder for the backup", {"--all", "--backup"},
       prefix + "Cannot create file ff6.smc.BAK: Permission denied\n", 0666, 0555},
      {"another run holds the image", {"--all", "--no-backup"},
       prefix + "Cannot open file ff6.smc" + patching, 0666, 0777, Holder::Run},
      {"a check reads the image", {"--all", "--backup"},
       prefix + "Cannot open file ff6.smc: it is being read by another program\n", 0666, 0777,
       Holder::Check},
      {"a check during a run", {"--check"}, "quillane-cli: Cannot open file ff6.smc" + patching,
       0666, 0777, Holder::Run},
      {"no room for the backup", {"--all", "--backup"},
       prefix + "Stream write error: Cannot write file ff6.smc.BAK: File too large\n", 0666, 0777,
       Holder::None, 1000000},
  };
  for (const Case& c : cases) {
    WriteAll(rom, standIn);
    ::chmod(rom.c_str(), c.romMode);
    ::chmod(dir.path().c_str(), c.folderMode);
    // Lives in the parent across the whole run. OpenReadWrite stands for a patch run and
    // OpenShared for a check, and the child's message must tell the two apart.
    std::unique_ptr<File> held;
    if (c.holder == Holder::Run) held = RealFileSystem().OpenReadWrite(rom);
    if (c.holder == Holder::Check) held = RealFileSystem().OpenShared(rom);
    const Outcome run = RunCli(dir.path(), c.args, [&] {
      if (c.readOnlyMount) {
        // In a mount namespace of the child's own, which goes with it.
        const char* folder = dir.path().c_str();
        // The order matters. Private propagation keeps the mounts out of the parent's namespace,
        // binding the folder onto itself makes it a mount that can be turned read-only alone, and
        // entering it again is needed because the working folder still refers to the one beneath
        // the new mount.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder, folder, nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
            ::chdir(folder) != 0) {
          ::_exit(kNoMount);
        }
      }
      if (c.fileSizeLimit != RLIM_INFINITY) {
        ::signal(SIGXFSZ, SIG_IGN);  // The write fails instead of ending the program.
        // Both the soft and the hard limit are set, so the program can't raise the limit again.
        const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      // Has to come last, since the mounts above need root. From here on the file modes of the row
      // apply to the child.
      AsAUser();
    });
    // The hold and the odd modes end before anything is judged, so that the image can be read, the
    // next row can rewrite it and the folder can be removed.
    held.reset();
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(rom.c_str(), 0644);
    // Without the right to mount, this row is reported as not tried and passed over; the others
    // still count.
    if (c.readOnlyMount && run.status == kNoMount) {
      std::cout << "(not tried: " << c.what << ", which needs the right to mount)\n";
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(ReadAll(rom), standIn) << c.what;
    // Also shows that no partial backup or temporary file outlives a failed run.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"}) << c.what;
  }
}

TEST_F(CliProgramTest, AFifoOrADeviceIsNoRomAndNeverHoldsTheRunUp) {
  ASSERT_EQ(::mkfifo(dir.File("fifo.smc").c_str(), 0666), 0);
  std::filesystem::create_symlink("fifo.smc", dir.File("link.smc"));
  const std::string missing = "quillane-cli: Rom file does not exist!\n";
  for (const std::string name : {"fifo.smc", "link.smc", "/dev/zero", "/dev/null"}) {
    // Patching in place, checking and patching a copy each open the ROM in their own way, so each
    // one is tried on each name.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--all", "--backup"}, std::vector<std::string>{"--check"},
          std::vector<std::string>{"--no-fixes", "--output", "out.smc"}}) {
      std::vector<std::string> args = mode;
      args.push_back(name);
      // A run that waited on the FIFO would be ended by the alarm.
      const Outcome run = RunCli(dir.path(), args, [] { ::alarm(20); });
      const std::string what = ::testing::PrintToString(args);
      // An alarm that went off would show here as a signal. It is compared first, to tell a run
      // that hung from one that failed with the wrong status.
      EXPECT_EQ(run.signal, 0) << what;
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_EQ(run.err, missing) << what;
      // The output's name is absent too: the ROM is refused before out.smc is created.
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "fifo.smc", "link.smc"}))
          << what;
    }
  }
  EXPECT_EQ(ReadAll(rom), image);
}

TEST_F(CliProgramTest, ANettleThatCannotBeLoadedFailsOnlyWhatNeedsItsSha1) {
  // Nettle is loaded where a SHA-1 is asked, not at the start: one that
  // can't be loaded fails --check, which reports the SHA-1, and costs a
  // patch run only its note, which names it; the run patches as asked.
  const std::filesystem::path lib = dir.path() / "lib";
  std::filesystem::create_directory(lib);
  // An empty file under the library's name is found but is no library, so loading it fails.
  WriteAll((lib / "libnettle.so.8").string(), Bytes{});
  // The loader searches the folders of this variable ahead of the system's own, so the empty file
  // is found first. It is set in the child alone and leaves the test process as it was.
  const auto broken = [&] { ::setenv("LD_LIBRARY_PATH", lib.c_str(), 1); };

  const Outcome check = RunCli(dir.path(), {"--check", "ff6.smc"}, broken);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "");
  // Only the beginning is compared; the reason after the colon is left open.
  EXPECT_EQ(check.err.rfind("quillane-cli: Cannot compute SHA-1: ", 0), 0u) << check.err;
  EXPECT_EQ(ReadAll(rom), image);

  const Outcome run = RunCli(dir.path(), {"--all", "--no-backup", "ff6.smc"}, broken);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "ff6.smc patched succesfully\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadAll(rom), Patched(dir, image, {"main", "all"}));
}

TEST_F(CliProgramTest, CheckNamesTheStandInAndChangesNothing) {
  MakeStandIn(rom);
  const Bytes before = ReadAll(rom);
  // Taken before the first check, so that even a write of identical bytes would show as a newer
  // time.
  const timespec modified = ModificationTime(rom);
  // Computed apart from the program: the cartridge data are the bytes after the header.
  const std::string sha1 = Shell("tail -c +513 '" + rom + "' | sha1sum");
  // An empty digest from a shell command that failed would otherwise be looked for in the report;
  // stopping here makes the cause plain.
  ASSERT_EQ(sha1.size(), 40u);

  Outcome check = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, "");
  // The size counts the header, 3,145,728 + 512 = 3,146,240, but the digests don't: the same
  // CRC-32 is expected of the image without a header in the next test.
  EXPECT_EQ(check.out, Report("ff6.smc", 3146240, "copier header", "363BDAA5", sha1,
                              "Quillane stand-in image, with copier header", "not applied"));
  EXPECT_EQ(ReadAll(rom), before);
  const timespec after = ModificationTime(rom);
  EXPECT_EQ(after.tv_sec, modified.tv_sec);
  // Seconds alone wouldn't do, as a write within the same second would pass unseen.
  EXPECT_EQ(after.tv_nsec, modified.tv_nsec);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});

  ASSERT_EQ(RunCli(dir.path(), {"--all", "--no-backup"}).status, 0);
  const Outcome patched = RunCli(dir.path(), {"--check", "ff6.smc"});
  EXPECT_EQ(patched.status, 0);
  const std::string patchedSha1 = Shell("tail -c +513 '" + rom + "' | sha1sum");
  // IMAGES lists the results too, so the patched image is named.
  EXPECT_NE(patched.out.find("sha1: " + patchedSha1 +
                             "\nimage: Quillane stand-in image, all fixes applied, with copier "
                             "header\nmain: applied\n"),
            std::string::npos)
      << patched.out;
  EXPECT_NE(patched.out.find("vanish: applied\n"), std::string::npos);
}

TEST_F(CliProgramTest, CheckKnowsTheStandInWithoutItsHeader) {
  MakeStandIn(rom, true);
  // Without a header there is nothing to skip, so the whole file is hashed.
  const std::string sha1 = Shell("sha1sum '" + rom + "'");
  Outcome check = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, Report("ff6.smc", 3145728, "no copier header", "363BDAA5", sha1,
                              "Quillane stand-in image, without copier header", "not applied"));
}

TEST_F(CliProgramTest, CheckAfterEquipAloneShowsMainNotApplied) {
  // Run with and without a header, because each record then lies 512 bytes apart and the check has
  // to look in the right place for either layout.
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
    // The inner block ends this hold before the next one is taken; a reader still holding the file
    // would stand in the way of opening it for a patch run.
    std::unique_ptr<File> reader = RealFileSystem().OpenShared(rom);
    EXPECT_EQ(RunCli(dir.path(), {"--check"}).status, 0);
  }
  std::unique_ptr<File> run = RealFileSystem().OpenReadWrite(rom);  // As a patch run holds it.
  Outcome locked = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err,
            "quillane-cli: Cannot open file ff6.smc: it is being patched by another program\n");
}

TEST_F(CliProgramTest, ANameWithANewlineCannotForgeALineOfTheReportOrTheNote) {
  // Printed as it is, the part after the newline would look like a genuine status line of the
  // report.
  const std::string name = "x.smc\nmain: not applied";
  // The name as a shell would accept it: a quoted piece, the newline written as an escape, and
  // another quoted piece, all joined into one word on one line.
  const std::string quoted = "'x.smc'$'\\n''main: not applied'";
  WriteAll(dir.File(name), image);  // No image IMAGES lists: the run prints its note.
  // Computed before the run changes the file, and it must match the SHA-1 in the note.
  const std::string sha1 = Shell("tail -c +513 '" + dir.File(name) + "' | sha1sum");
  const Outcome run = RunCli(dir.path(), {"--all", "--no-backup", name});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "quillane-cli: note: " + quoted +
                         " is not an image these patches are made for (SHA-1 " + sha1 +
                         "); 'quillane-cli --check' tells more\n");
  const Outcome check = RunCli(dir.path(), {"--check", name});
  EXPECT_EQ(check.status, 0) << check.err;
  std::vector<std::string> lines;
  std::istringstream report(check.out);
  for (std::string line; std::getline(report, line);) lines.push_back(line);
  // Seven lines about the file and seven statuses. A newline let through from the name would make
  // it 15 and shift the lines looked up by number below.
  ASSERT_EQ(lines.size(), 14u) << check.out;
  EXPECT_EQ(lines[0], "file: " + quoted);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("main:"); }),
            1);
  // The first status line. It says the opposite of what the name claims, since the run above did
  // apply the patch.
  EXPECT_EQ(lines[7], "main: applied");
}

TEST_F(CliProgramTest, CheckOfAMissingFileSaysSoOnStandardError) {
  Outcome missing = RunCli(dir.path(), {"--check", "none.smc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "quillane-cli: Rom file does not exist!\n");
}

TEST_F(CliProgramTest, CheckRefusesAFileTooSmallToBeAnImage) {
  // The largest of these is one byte short of a 32 KiB bank, and the empty file is included
  // because it must be refused in the same words.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{6}, std::size_t{100}, std::size_t{32767}}) {
    WriteAll(rom, test::Pattern(size, 3));
    Outcome check = RunCli(dir.path(), {"--check"});
    EXPECT_EQ(check.status, 1) << size;
    EXPECT_EQ(check.out, "");
    EXPECT_EQ(check.err,
              "quillane-cli: ff6.smc is not a ROM image (" + std::to_string(size) + " bytes)\n");
    EXPECT_EQ(ReadAll(rom).size(), size);
  }
  WriteAll(rom, test::Pattern(32768, 3));  // One whole bank is an image.
  Outcome bank = RunCli(dir.path(), {"--check"});
  EXPECT_EQ(bank.status, 0) << bank.err;
  // 32768 bytes are a whole number of banks, so no byte of them is taken for a header.
  EXPECT_NE(bank.out.find("size: 32768 bytes\nformat: ROM image\nlayout: no copier header\n"), std::string::npos);
}

/// The digests of `start`, then zeros, then `end`, `size` bytes in all,
/// computed in memory in pieces of another size than the program reads.
Digests DigestsOfSparse(const Bytes& start, std::uint64_t size, const Bytes& end) {
  // Feeds the stream in three stages, in file order, since the digests depend on the order of the
  // bytes.
  DigestStream digests;
  digests.Update(start);
  // The shift binds tighter than the bar, so this is 3 MiB plus 5, or 3,145,733 zeros. The odd
  // size keeps the pieces from lining up with powers of two.
  const Bytes zeros(3 << 20 | 5, 0);
  // The subtraction is unsigned, so start and end together must not be longer than size. The last
  // piece is whatever remains, which may be less than the whole buffer.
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
    // Truncating drops the pattern written by SetUp; growing the empty file then leaves a hole
    // that reads as zeros and takes next to no room on disk.
    const int fd = ::open(rom.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
    ASSERT_EQ(::pwrite(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
    // Lands at exactly 4 GiB, so the last MiB can be read only with offsets wider than 32 bits.
    ASSERT_EQ(::pwrite(fd, end.data(), end.size(), static_cast<off_t>(kSize - end.size())),
              static_cast<ssize_t>(end.size()));
    ::close(fd);
  }
  const Outcome check = RunCli(dir.path(), {"--check"}, [] {
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer reserves far more address space than this.
    rlimit limit{128 << 20, 128 << 20};
    // Status 3 tells a limit that couldn't be set from a check that failed under the limit.
    if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
#endif
  });
  // The address space of 128 MiB is the bound (reading the image whole
  // would need 4 GiB). The largest resident set can't tell: a forked child
  // counts its parent's pages until it starts the program.
  EXPECT_EQ(check.status, 0) << check.err;
  // A whole number of 32 KiB banks: no copier header, so every byte is hashed.
  const Digests expected = DigestsOfSparse(start, kSize, end);
  // Cut off ahead of the image line, so only the size, layout and digests are compared here.
  EXPECT_EQ(check.out.substr(0, check.out.find("image: ")),
            "file: ff6.smc\nsize: 4296015872 bytes\nformat: ROM image\nlayout: no copier header\n"
            "crc32: " +
                Crc32Text(expected.crc32) +
                "\n"
                "sha1: " +
                Sha1Text(expected.sha1) + "\n");
}

TEST_F(CliProgramTest, OutputPatchesACopyAndLeavesTheRomUntouched) {
  // No backup answer is given and none is asked for, even though input isn't a terminal: the ROM
  // itself is only read.
  Outcome run = RunCli(dir.path(), {"--fixes", "equip,vanish", "--output", "out.smc"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "out.smc patched succesfully\n");
  EXPECT_EQ(ReadAll(rom), image);
  EXPECT_EQ(ReadAll(dir.File("out.smc")), Patched(dir, image, {"equip", "vanish"}));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "out.smc"}));

  // A ROM that doesn't exist is a failure of the run with status 1, not a usage error, even when
  // the output named is already there.
  Outcome missing = RunCli(dir.path(), {"--output", "out.smc", "none.smc"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "quillane-cli: Rom file does not exist!\n");
}

TEST_F(CliProgramTest, CheckAndOutputMisusedAreUsageErrors) {
  // Gives the ROM a second name that no comparison of paths could connect with it; only the file's
  // identity can.
  ASSERT_EQ(::link(rom.c_str(), dir.File("link.smc").c_str()), 0);
  // The row with "sub/../none.smc" works the other way round: neither the folder nor the ROM
  // exists, so there the two names have to be matched by their spelling.
  const std::vector<std::vector<std::string>> cases = {{"--check", "--all"},
                                                       {"--check", "--no-backup"},
                                                       {"--check", "--output", "out.smc"},
                                                       {"--output", "out.smc", "--backup"},
                                                       {"--output", "ff6.smc"},
                                                       {"--output", "./ff6.smc"},
                                                       {"--output", "link.smc"},
                                                       {"--output", "x.smc", "x.smc"},
                                                       {"--output=sub/../none.smc", "none.smc"},
                                                       {"--output=ff6.smc.BAK"}};
  for (const auto& args : cases) {
    Outcome run = RunCli(dir.path(), args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(run.err.ends_with(kTryHelp)) << run.err;
  }
  EXPECT_EQ(ReadAll(rom), image);
  // The link made above is the only addition; no refused run created its output.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "link.smc"}));
}

/// A regular file's bytes in a few words that tell them apart.
std::string FileOf(const Bytes& bytes) {
  // The bytes are viewed as text because the standard hash is defined for that. Length and hash
  // keep a failed comparison short, where printing megabytes would not, and the hashes are only
  // ever compared within this process.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return "file of " + std::to_string(bytes.size()) + " bytes, hash " +
         std::to_string(std::hash<std::string_view>{}(text));
}

/// Everything in `folder` and below it, each by its path there with what
/// it is: a regular file's bytes, a link's target (links are not followed),
/// or the kind of anything else.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  // The iterator doesn't descend into folders through links, so the walk stays inside the folder
  // and ends even where links form a loop.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    // Asks about the entry itself, not what it leads to. A dangling link or a loop has no file at
    // its end to ask about.
    const fs::file_status status = entry.symlink_status();
    switch (status.type()) {
      case fs::file_type::regular: {
        entries[name] = FileOf(ReadAll(entry.path().string()));
        break;
      }
      case fs::file_type::symlink:
        entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        break;
      case fs::file_type::directory:
        entries[name] = "folder";
        break;
      // A FIFO, a socket or a device is recorded by its kind alone. Reading one could block or
      // never end.
      default:
        entries[name] = "kind " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return entries;
}

/// A socket bound at `path`, left there when the descriptor goes.
void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly shorter, so that at least one zero of the cleared structure remains after the path
  // and ends it.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::copy(path.begin(), path.end(), address.sun_path);
  // Binding is what creates the entry in the folder.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  ::close(fd);
}

/// FILE of --output as it may be found: a command line, what is made at
/// FILE's place first, and what the run must leave.
struct OutputCase {
  // Shown with each failure of the case.
  std::string what;
  // Called once ff6.smc is written and before the folder's state is recorded, so whatever it makes
  // counts as having been there already.
  std::function<void(const test::TempDir&)> make;
  std::vector<std::string> args;
  int status;
  std::string err;
  /// Where the patched image must now be, found through no link; every
  /// other entry of the folder stays as it was. Empty: nothing changes.
  std::string written{};
  // Runs the program without root's rights. Only cases added for root set it, since nobody else
  // could switch users.
  bool asNobody = false;
};

TEST_F(CliProgramTest, OutputRefusesWhatItMustNotReplaceAndWritesThroughLinks) {
  MakeStandIn(rom);  // A known image: no note before patching.
  const Bytes standIn = ReadAll(rom);
  const Bytes patched = Patched(dir, standIn, {"main", "all"});
  const bool root = ::geteuid() == 0;
  // Returns the function that makes the file later. It captures by copy, because the arguments are
  // gone by then, and sets the mode after writing, so that a write-protected file can be filled
  // first.
  const auto file = [](const char* name, Bytes bytes, mode_t mode = 0644) {
    return [=](const test::TempDir& d) {
      WriteAll(d.File(name), bytes);
      ::chmod(d.File(name).c_str(), mode);
    };
  };
  const auto link = [](const char* target, const char* name) {
    return [=](const test::TempDir& d) { std::filesystem::create_symlink(target, d.File(name)); };
  };
  // Makes the first and then the second, for cases whose later entry builds on the earlier one,
  // such as a hard link to a file or a link inside a folder.
  const auto both = [](auto first, auto second) {
    return [=](const test::TempDir& d) { first(d), second(d); };
  };
  const auto nothing = [](const test::TempDir&) {};
  const std::string refused = "quillane-cli: Patch unsuccessful: Cannot create file ";
  const std::string notRegular = ", not a regular file\n";
  const std::string anotherFile =
      "; write the patched copy to another file\n" + std::string(kTryHelp);
  // Differs from the patched image in length and bytes, so an output that was left alone or only
  // partly overwritten is noticed.
  const Bytes earlier = test::Pattern(5000, 7);
  // In a row that succeeds, the last argument must carry FILE, because the expected message is cut
  // from it. Refusals name FILE as it was typed, not where a link leads: the link to a FIFO is
  // reported as out.smc.
  std::vector<OutputCase> cases = {
      {"a FIFO",
       [](const test::TempDir& d) { ASSERT_EQ(::mkfifo(d.File("fifo").c_str(), 0644), 0); },
       {"--output=fifo"},
       1,
       refused + "fifo: it is a FIFO" + notRegular},
      {"a socket",
       [](const test::TempDir& d) { MakeSocket(d.File("sock")); },
       {"--output", "sock"},
       1,
       refused + "sock: it is a socket" + notRegular},
      {"a folder",
       [](const test::TempDir& d) { std::filesystem::create_directory(d.File("odir")); },
       {"--output=odir"},
       1,
       refused + "odir: it is a folder" + notRegular},
      {"a folder, with a slash",
       [](const test::TempDir& d) { std::filesystem::create_directory(d.File("odir")); },
       {"--output=odir/"},
       1,
       refused + "odir/: it is a folder" + notRegular},
      {"a link to a FIFO",
       both([](const test::TempDir& d) { ASSERT_EQ(::mkfifo(d.File("fifo").c_str(), 0644), 0); },
            link("fifo", "out.smc")),
       {"--output=out.smc"},
       1,
       refused + "out.smc: it is a FIFO" + notRegular},
      {"a path through a file",
       file("plain", earlier),
       {"--output=plain/out.smc"},
       1,
       refused + "plain/out.smc: Not a directory\n"},
      {"a loop of links",
       both(link("b", "a"), link("a", "b")),
       {"--output=a"},
       1,
       refused + "a: Too many levels of symbolic links\n"},
      {"ROM by another spelling",
       nothing,
       {"--output=./ff6.smc"},
       2,
       "quillane-cli: ./ff6.smc is ff6.smc itself" + anotherFile},
      {"ROM by a hard link",
       [](const test::TempDir& d) {
         ASSERT_EQ(::link(d.File("ff6.smc").c_str(), d.File("hard.smc").c_str()), 0);
       },
       {"--output=hard.smc"},
       2,
       "quillane-cli: hard.smc is ff6.smc itself" + anotherFile},
      {"ROM by a symbolic link",
       link("ff6.smc", "soft.smc"),
       {"--output=soft.smc"},
       2,
       "quillane-cli: soft.smc is ff6.smc itself" + anotherFile},
      {"ROM's backup",
       file("ff6.smc.BAK", standIn),
       {"--output=ff6.smc.BAK"},
       2,
       "quillane-cli: ff6.smc.BAK is ff6.smc's backup" + anotherFile},
      {"ROM's backup by a hard link",
       both(file("ff6.smc.BAK", standIn),
            [](const test::TempDir& d) {
              // A hard link to the backup shares nothing with it in name, so this row passes only
              // if the files themselves are compared.
              ASSERT_EQ(::link(d.File("ff6.smc.BAK").c_str(), d.File("b.smc").c_str()), 0);
            }),
       {"--output", "b.smc"},
       2,
       "quillane-cli: b.smc is ff6.smc's backup" + anotherFile},
      {"ROM's backup, ROM a link",
       both(link("ff6.smc", "r.smc"), file("r.smc.BAK", standIn)),
       {"--output=./r.smc.BAK", "r.smc"},
       2,
       "quillane-cli: ./r.smc.BAK is r.smc's backup" + anotherFile},
      // Written through: the file at the end of the links takes the image.
      {"a link to a file",
       both(file("real.smc", earlier), link("real.smc", "out.smc")),
       {"--output=out.smc"},
       0,
       "",
       "real.smc"},
      {"a dangling link",
       both([](const test::TempDir& d) { std::filesystem::create_directory(d.File("sub")); },
            link("sub/new.smc", "out.smc")),
       {"--output=out.smc"},
       0,
       "",
       "sub/new.smc"},
      {"a chain of relative links",
       both(both(file("real.smc", earlier),
                 [](const test::TempDir& d) { std::filesystem::create_directory(d.File("sub")); }),
            both(link("../real.smc", "sub/second"), link("sub/second", "out.smc"))),
       {"--output=out.smc"},
       0,
       "",
       "real.smc"},
      {"a link to a link by its full path",
       [](const test::TempDir& d) {
         WriteAll(d.File("real.smc"), {1, 2, 3});
         // Both links hold full paths, whereas the chain above uses relative ones, which have to
         // be resolved from the folder each link lies in.
         std::filesystem::create_symlink(d.File("real.smc"), d.File("second"));
         std::filesystem::create_symlink(d.File("second"), d.File("out.smc"));
       },
       {"--output=out.smc"},
       0,
       "",
       "real.smc"},
      {"one FILE spelt two ways",
       nothing,
       {"--output", "o.smc", "--output=./o.smc"},
       0,
       "",
       "o.smc"},
  };
  // Making a device, giving a file away and becoming another user all need root, so these rows
  // exist only then.
  if (root) {
    cases.push_back({"a device node",
                     [](const test::TempDir& d) {
                       ASSERT_EQ(::mknod(d.File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                     },
                     {"--output=./null"},
                     1,
                     refused + "./null: it is a character device" + notRegular});
    // Root may write any file, as cp lets it.
    cases.push_back({"a write-protected file, as root",
                     file("keep.smc", earlier, 0444),
                     {"--output=keep.smc"},
                     0,
                     "",
                     "keep.smc"});
    // The folder lets anyone create and rename files, so replacing keep.smc would be possible. The
    // refusal has to come from the mode of the file itself.
    cases.push_back({"a write-protected file",
                     file("keep.smc", earlier, 0444),
                     {"--output=keep.smc"},
                     1,
                     refused + "keep.smc: Permission denied\n",
                     "",
                     true});
    // Here the owner decides: mode 0644 lets root write, and the child, which is neither the owner
    // nor root, may only read.
    cases.push_back({"another user's file",
                     file("keep.smc", earlier, 0644),
                     {"--output=keep.smc"},
                     1,
                     refused + "keep.smc: Permission denied\n",
                     "",
                     true});
    cases.push_back({"a link to a write-protected file",
                     both(file("keep.smc", earlier, 0444), link("keep.smc", "out.smc")),
                     {"--output=out.smc"},
                     1,
                     refused + "out.smc: Permission denied\n",
                     "",
                     true});
    // The counterpart of the refusals above: the same unprivileged child may write a file once it
    // owns it. The lambda refers to the local helper by reference, which holds because the cases
    // are run before this test returns.
    cases.push_back({"the user's own file",
                     [&](const test::TempDir& d) {
                       file("mine.smc", earlier)(d);
                       ASSERT_EQ(::chown(d.File("mine.smc").c_str(), kNobody, kNobody), 0);
                     },
                     {"--output=mine.smc"},
                     0,
                     "",
                     "mine.smc",
                     true});
  } else {
    // Without root the file's mode applies to the test's own user, so no change of user is needed.
    cases.push_back({"a write-protected file",
                     file("keep.smc", earlier, 0444),
                     {"--output=keep.smc"},
                     1,
                     refused + "keep.smc: Permission denied\n"});
  }
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh folder, so links and odd files of one can't affect the next.
    test::TempDir folder;
    ::chmod(folder.path().c_str(), 0777);  // Another user may make files here.
    WriteAll(folder.File("ff6.smc"), standIn);
    c.make(folder);
    // Recorded after the case's files are made and before the run; any difference afterwards is
    // the program's doing.
    std::map<std::string, std::string> expected = Snapshot(folder.path());
    if (!c.written.empty()) {
      // Replaces the entry of a file that was there, or adds one where a dangling link pointed at
      // nothing yet. The links keep their own entries, so a link overwritten by a regular file
      // fails the comparison.
      expected[c.written] = FileOf(patched);
    }
    std::vector<std::string> args = {"--all"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The child runs either AsAUser or an empty function; a lambda that captures nothing converts
    // to the same pointer type, which lets the two share one expression.
    const Outcome run = RunCli(
        folder.path(), args, c.asNobody ? AsAUser : [] {});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    // Takes what follows the "=": "--output=./o.smc" gives "./o.smc". So when FILE is spelt two
    // ways, the message must use the last one. Without a "=", npos + 1 wraps to 0 and the whole
    // argument is taken.
    EXPECT_EQ(run.out, c.status == 0 ? c.args.back().substr(c.args.back().find('=') + 1) +
                                           " patched succesfully\n"
                                     : "");
    // ROM, its backup and whatever was at FILE's place as they were; the
    // patched image where FILE leads; no temporary copy left.
    EXPECT_EQ(Snapshot(folder.path()), expected);
  }
}

/// Runs quillane-cli on a terminal in `folder`, typing `typed` at its
/// prompt; standard output goes to the file `log` when one is named.
Outcome RunCliOnTerminal(const std::filesystem::path& folder, const std::string& typed,
                         const std::string& log = "") {
  int master = -1;
  // The child gets a new terminal as all three of its standard streams, and the parent holds the
  // other end. That is what lets the program ask its question instead of demanding an option.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // Only standard output is moved to the file. Input and standard error stay on the terminal,
    // where the question is expected.
    if (!log.empty()) ::dup2(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::execl(QUILLANE_CLI_PATH, QUILLANE_CLI_PATH, "--all", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  char buffer[256];
  // Waits for the prompt before typing, so that the echo of the answer follows the question on the
  // screen. The loop also ends if the program stops without asking.
  while (screen.find("[Y/n/c]") == std::string::npos) {
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<size_t>(n));
  }
  // The terminal passes this on as typed keys and echoes it, so the answer appears in the screen's
  // text as well.
  if (::write(master, typed.data(), typed.size()) < 0) screen += "(write failed)";
  // Read to the end before waiting for the child: a program whose terminal is full would block on
  // its output and never exit. Once the child's side is closed, read fails or gives 0 and the loop
  // ends.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    screen.append(buffer, static_cast<size_t>(n));  // All the program shows, to its end.
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  // The fields are filled in order: status, screen as out, nothing as err, and signal left at 0,
  // so a program ended by a signal shows only as -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, screen, ""};
}

TEST_F(CliProgramTest, AsksAboutTheBackupOnATerminal) {
  // c, or the end of input (Ctrl-D): the screen says the run was cancelled,
  // on a line of its own, and nothing is touched.
  const std::pair<std::string, std::string> cancels[] = {
      {"c\n", "[Y/n/c] c\r\nquillane-cli: cancelled: nothing was changed\r\n"},
      {"\x04", "[Y/n/c] \r\nquillane-cli: cancelled: nothing was changed\r\n"}};
  // The terminal turns each newline into a carriage return and a newline, hence the "\r\n". The
  // typed "c" is echoed after the prompt, while the end of input shows nothing, so the program's
  // own newline ends that line.
  for (const auto& [typed, shown] : cancels) {
    Outcome cancelled = RunCliOnTerminal(dir.path(), typed);
    EXPECT_EQ(cancelled.status, 1);
    EXPECT_NE(cancelled.out.find("Do you want to save a backup? [Y/n/c]"), std::string::npos);
    // Only the end of the screen is compared, since the note about the unknown image comes before
    // the question.
    EXPECT_TRUE(cancelled.out.ends_with(shown)) << cancelled.out;
    EXPECT_EQ(ReadAll(rom), image);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
  }

  Outcome yes = RunCliOnTerminal(dir.path(), "\n");  // Enter means Yes.
  EXPECT_EQ(yes.status, 0);
  EXPECT_EQ(ReadAll(rom + ".BAK"), image);
}

TEST_F(CliProgramTest, TheQuestionIsAskedOnTheTerminalWhenOutputGoesToAFile) {
  // quillane-cli ff6.smc > log: the question shows, the log holds the messages only.
  const std::string log = dir.File("log");
  Outcome run = RunCliOnTerminal(dir.path(), "n\n", log);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Do you want to save a backup? [Y/n/c]"), std::string::npos) << run.out;
  const Bytes logged = ReadAll(log);
  // The image is unknown here too, so this also shows that the note stays out of the log.
  EXPECT_EQ(std::string(logged.begin(), logged.end()), "ff6.smc patched succesfully\n");
  EXPECT_FALSE(std::filesystem::exists(rom + ".BAK"));
}

/// What a command line must leave: the ROM as it was, or patched with keys.
struct CommandCase {
  // Given to the program exactly as listed; nothing is added to them.
  std::vector<std::string> args;
  int status;
  std::string out, err;
  // An empty list would mean a run that succeeds without changing a byte, which is why unset has
  // to be a separate state.
  std::optional<std::vector<std::string>> patchedWith;  ///< Unset: ROM unchanged.
  // Where the image is put for this row. It differs from the default only for the name "-x", which
  // looks like an option.
  std::string romName = "ff6.smc";
};

TEST_F(CliProgramTest, CommandLinesAsAShellUserAndAScriptTypeThem) {
  MakeStandIn(rom);  // A known image: no note before patching.
  const Bytes standIn = ReadAll(rom);
  const std::string usage = "quillane-cli: ";
  // Rows for help and version expect the full text on standard output and nothing on standard
  // error, even with a wrong or conflicting option beside them. The rows with status 2 hold both
  // lines of the usage error, the one with status 1 a single line without the hint.
  const CommandCase cases[] = {
      {{"--fixes", "cayenne", "--fixes", "equip", "--no-backup"},
       0,
       "ff6.smc patched succesfully\n",
       "",
       std::vector<std::string>{"cayenne", "equip"}},
      {{"--fix=vanish,ripple", "--no-b"},
       0,
       "ff6.smc patched succesfully\n",
       "",
       std::vector<std::string>{"ripple", "vanish"}},
      {{"ff6.smc", "--no-f", "--no-backup"},
       0,
       "ff6.smc patched succesfully\n",
       "",
       std::vector<std::string>{"main"}},
      {{"--no-backup", "--", "-x"},
       0,
       "-x patched succesfully\n",
       "",
       std::vector<std::string>{"main", "all"},
       "-x"},
      {{"--help", "--check", "--all"}, 0, cli::HelpText(), "", std::nullopt},
      {{"--bogus", "--he"}, 0, cli::HelpText(), "", std::nullopt},
      {{"--no-backup", "--vers", "--backup"}, 0, cli::kVersionText, "", std::nullopt},
      {{"--bogus"}, 2, "", usage + "unrecognized option '--bogus'\n" + kTryHelp, std::nullopt},
      {{"--chec", "--all"},
       2,
       "",
       usage + "--check reads ROM alone: no mode, backup or --output option\n" + kTryHelp,
       std::nullopt},
      {{"--no", "--backup"},
       2,
       "",
       usage + "option '--no' is ambiguous; possibilities: '--no-fixes' '--no-backup'\n" + kTryHelp,
       std::nullopt},
      {{"--all", "--no-fixes", "--no-backup"},
       2,
       "",
       usage + "option '--no-fixes' conflicts with '--all'\n" + kTryHelp,
       std::nullopt},
      {{"--backup", "--no-backup"},
       2,
       "",
       usage + "option '--no-backup' conflicts with '--backup'\n" + kTryHelp,
       std::nullopt},
      {{"--fixes", "speed", "--no-backup"},
       2,
       "",
       usage + "unknown fix 'speed' (the fixes: cayenne, equip, evade, ripple, vanish)\n" +
           kTryHelp,
       std::nullopt},
      {{"--no-backup", "--fixes"},
       2,
       "",
       usage + "option '--fixes' requires an argument\n" + kTryHelp,
       std::nullopt},
      {{"--all=yes", "--no-backup"},
       2,
       "",
       usage + "option '--all' doesn't allow an argument\n" + kTryHelp,
       std::nullopt},
      {{"--no-backup", "-x"}, 2, "", usage + "invalid option -- 'x'\n" + kTryHelp, std::nullopt},
      {{"--help=x"}, 2, "", usage + "option '--help' doesn't allow an argument\n" + kTryHelp,
       std::nullopt},
      {{"--version=x", "--no-backup"}, 2, "",
       usage + "option '--version' doesn't allow an argument\n" + kTryHelp, std::nullopt},
      {{"--no-backup", "a.smc", "ff6.smc"}, 2, "",
       usage + "more than one ROM given: 'a.smc', 'ff6.smc'\n" + kTryHelp, std::nullopt},
      {{"--output=o.smc", "--output", "p.smc"}, 2, "",
       usage + "option '--output' is given two different files\n" + kTryHelp, std::nullopt},
      {{"--all", "--output=-"}, 2, "",
       usage + "option '--output' takes a file, not '-' (./- names a file called -)\n" + kTryHelp,
       std::nullopt},
      {{"--all"}, 2, "",
       usage + "--backup or --no-backup is needed when input is not a terminal\n" + kTryHelp,
       std::nullopt},
      {{"--no-backup", "none.smc"}, 1, "", usage + "Rom file does not exist!\n", std::nullopt},
  };
  for (const CommandCase& c : cases) {
    const std::string target = dir.File(c.romName);
    // Written anew for each row, because an earlier row may have patched it.
    WriteAll(target, standIn);
    const Outcome run = RunCli(dir.path(), c.args);
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << args;
    EXPECT_EQ(run.out, c.out) << args;
    EXPECT_EQ(run.err, c.err) << args;
    EXPECT_EQ(ReadAll(target), c.patchedWith ? Patched(dir, standIn, *c.patchedWith) : standIn)
        << args;
    std::vector<std::string> names{"ff6.smc"};
    // The names are compared in sorted order, and "-" sorts ahead of letters, so the extra ROM
    // goes to the front.
    if (c.romName != "ff6.smc") names.insert(names.begin(), c.romName);
    EXPECT_EQ(dir.Names(), names) << args;  // No backup, no FILE, nothing else.
    // Removed so that the next row finds ff6.smc alone again.
    if (c.romName != "ff6.smc") std::filesystem::remove(target);
  }
}

TEST_F(CliProgramTest, NotesBeforePatchingAnImageThePatchesAreNotMadeFor) {
  // The pattern is no image IMAGES lists and holds no patch: one note, then the run.
  const std::string note = NoteFor(dir.path(), "ff6.smc");
  // Makes sure the note really holds the 40 digits of a SHA-1. Had the shell command failed, the
  // expected text would lack them and the comparisons below would mislead.
  ASSERT_EQ(note.size(), std::string("quillane-cli: note: ff6.smc is not an image these patches "
                                     "are made for (SHA-1 ); 'quillane-cli --check' tells more\n")
                                 .size() + 40);
  const std::pair<std::vector<std::string>, std::string> runs[] = {
      {{"--no-backup"}, "ff6.smc patched succesfully\n"},
      {{"--fixes", "equip", "--output", "out.smc"}, "out.smc patched succesfully\n"}};
  for (const auto& [args, message] : runs) {
    // Patching in place would leave an image that already holds patches, and such an image gets no
    // note; each run has to start from the bare pattern.
    WriteAll(rom, image);
    const Outcome run = RunCli(dir.path(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, message);
    EXPECT_EQ(run.err, note) << ::testing::PrintToString(args);
  }
  // Patched already, wholly or in part: a second run, or one after a crash, says nothing more.
  for (const char* mode : {"--all", "--fixes=equip"}) {
    WriteAll(rom, image);
    // Its note isn't looked at, as this run only prepares the image. What matters is that the next
    // one finds patches in it and stays quiet, even if just one of them had been applied.
    ASSERT_EQ(RunCli(dir.path(), {mode, "--no-backup"}).status, 0);
    const Outcome again = RunCli(dir.path(), {"--all", "--no-backup"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "") << mode;
  }
  // The stand-in, clean or patched, is known.
  for (const bool bare : {false, true}) {
    MakeStandIn(rom, bare);
    // The first pass patches the known image, and the second meets the result of the first, which
    // must be known as well.
    for (int i = 0; i < 2; ++i) {
      const Outcome run = RunCli(dir.path(), {"--no-fixes", "--no-backup"});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "") << bare << i;
    }
    // Applying the same patch twice must give the same bytes as applying it once, or the image
    // would no longer be recognised by this name.
    const Outcome check = RunCli(dir.path(), {"--check"});
    EXPECT_NE(check.out.find(std::string("image: Quillane stand-in image, translation only, ") +
                             (bare ? "without" : "with") + " copier header\n"),
              std::string::npos)
        << check.out;
  }
}

TEST_F(CliProgramTest, ASecondRunThatWouldBreakAStandingFixIsRefused) {
  MakeStandIn(rom);
  const Bytes standIn = ReadAll(rom);
  const std::string breaks = "quillane-cli: Patch unsuccessful: ff6.smc holds the Equip fix, which "
                             "this mode would break: ";
  struct Case {
    std::vector<std::string> first, second;
    int status;
    // Compared whole, so it is empty for a second run that is allowed.
    std::string err;                ///< Of the second run.
    std::vector<std::string> keys{};  ///< Both runs' patches in order, when both patch.
  };
  // The first refusal names ff6.smc.BAK because the first run made that backup; the others have
  // none and speak of an image in general. The third row is refused although it would write
  // another file, since the copy would carry the broken patch. Repeating a mode or adding to it is
  // allowed.
  const Case cases[] = {
      {{"--all", "--backup"}, {"--no-fixes", "--backup"}, 1,
       breaks + "patch the clean image, e.g. ff6.smc.BAK, or choose a mode that applies it\n"},
      {{"--fixes=equip", "--no-backup"}, {"--no-fixes", "--backup"}, 1,
       breaks + "patch a clean image, or choose a mode that applies it\n"},
      {{"--fixes=equip", "--no-backup"}, {"--no-fixes", "--output=out.smc"}, 1,
       breaks + "patch a clean image, or choose a mode that applies it\n"},
      {{"--all", "--no-backup"}, {"--all", "--backup"}, 0, "", {"main", "all", "main", "all"}},
      {{"--fixes=equip", "--no-backup"}, {"--fixes=equip", "--no-backup"}, 0, "",
       {"equip", "equip"}},
      {{"--fixes=equip", "--no-backup"}, {"--all", "--no-backup"}, 0, "", {"equip", "main", "all"}},
      {{"--no-fixes", "--no-backup"}, {"--fixes=equip,vanish", "--no-backup"}, 0, "",
       {"main", "equip", "vanish"}},
  };
  for (const Case& c : cases) {
    const std::string args = ::testing::PrintToString(c.first) + " then " +
                             ::testing::PrintToString(c.second);
    WriteAll(rom, standIn);
    // Leftovers of the row before would change both the names compared and the advice in the
    // message. Removing a file that isn't there does no harm.
    std::filesystem::remove(rom + ".BAK");
    std::filesystem::remove(dir.File("out.smc"));
    ASSERT_EQ(RunCli(dir.path(), c.first).status, 0) << args;
    const Bytes standing = ReadAll(rom);
    // Listed between the two runs, so a backup made by the first is expected and only what the
    // second adds would fail.
    const std::vector<std::string> before = dir.Names();
    const Outcome run = RunCli(dir.path(), c.second);
    EXPECT_EQ(run.status, c.status) << args;
    EXPECT_EQ(run.err, c.err) << args;
    if (c.status != 0) {
      EXPECT_EQ(run.out, "") << args;
      EXPECT_EQ(ReadAll(rom), standing) << args;
      EXPECT_EQ(dir.Names(), before) << args;  // No new .BAK, no FILE.
      if (std::filesystem::exists(rom + ".BAK")) {
        // The second run also asked for a backup, but its refusal must come before the earlier
        // backup is overwritten with an image that is already patched.
        EXPECT_EQ(ReadAll(rom + ".BAK"), standIn);
      }
      // Asks the program as well, beyond comparing bytes, that the patch it protected still counts
      // as applied.
      const Outcome check = RunCli(dir.path(), {"--check"});
      EXPECT_NE(check.out.find("equip: applied\n"), std::string::npos) << args << check.out;
      continue;
    }
    EXPECT_EQ(run.out, "ff6.smc patched succesfully\n") << args;
    // Computed from the unpatched image by applying both runs' keys in sequence, so the second run
    // must build on the first instead of starting over.
    EXPECT_EQ(ReadAll(rom), Patched(dir, standIn, c.keys)) << args;
  }
}

TEST_F(CliProgramTest, AnArchiveOrAPictureIsRefusedAndCheckSaysWhatItIs) {
  WriteAll(rom, image);
  ASSERT_EQ(std::system(("gzip -c '" + rom + "' > '" + rom + ".gz'").c_str()), 0);
  // Only the archive is left, so no run below can fall back on a ROM under the default name.
  std::filesystem::remove(rom);
  // At 40,000 bytes it is above the 32,768 from which a file counts as an image, so its size can't
  // be the reason for the refusal.
  Bytes png = test::Pattern(40000, 6);  // A picture of 32 KiB or more.
  // The eight bytes with which any PNG file begins. What follows them is only a pattern, so the
  // start must be enough to recognise it.
  const Bytes pngStart = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::copy(pngStart.begin(), pngStart.end(), png.begin());
  WriteAll(dir.File("cover.png"), png);
  Bytes zip = test::Pattern(image.size(), 8);
  // The signature of a ZIP entry at the start of a file as long as the headered ROM, so neither
  // size nor layout gives it away.
  zip[0] = 'P', zip[1] = 'K', zip[2] = 3, zip[3] = 4;
  WriteAll(dir.File("ff6.zip"), zip);
  const std::pair<std::string, std::string> files[] = {
      {"ff6.smc.gz", "a gzip archive, not a ROM image: unpack it first"},
      {"cover.png", "a PNG picture, not a ROM image"},
      {"ff6.zip", "a ZIP archive, not a ROM image: unpack it first"},
  };
  const std::vector<std::string> names = dir.Names();
  for (const auto& [name, said] : files) {
    const Bytes before = ReadAll(dir.File(name));
    // Patching with a backup, without one and into a copy must each be refused before creating
    // anything.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--backup", name},
          std::vector<std::string>{"--fixes=equip", "--no-backup", name},
          std::vector<std::string>{"--output=out.smc", name}}) {
      const Outcome run = RunCli(dir.path(), args);
      EXPECT_EQ(run.status, 1) << name;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "quillane-cli: Patch unsuccessful: " + name + " is " + said + "\n")
          << ::testing::PrintToString(args);
      EXPECT_EQ(ReadAll(dir.File(name)), before) << name;
      EXPECT_EQ(dir.Names(), names) << ::testing::PrintToString(args);
    }
    const Outcome check = RunCli(dir.path(), {"--check", name});
    // The same file that a patch run refuses is no failure for --check, which reports the format
    // and goes on to the layout.
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("\nformat: " + said + "\nlayout: "), std::string::npos) << check.out;
  }
}

TEST_F(CliProgramTest, TheNoteAboutAnUnknownImageComesBeforeTheQuestion) {
  const std::string note = NoteFor(dir.path(), "ff6.smc");
  const Outcome cancelled = RunCliOnTerminal(dir.path(), "c\n");
  EXPECT_EQ(cancelled.status, 1);
  // Searched for without its final newline, because the terminal shows a carriage return in front
  // of that one.
  const std::size_t noted = cancelled.out.find(note.substr(0, note.size() - 1));
  const std::size_t asked = cancelled.out.find("Do you want to save a backup? [Y/n/c]");
  ASSERT_NE(noted, std::string::npos) << cancelled.out;
  ASSERT_NE(asked, std::string::npos) << cancelled.out;
  // The order is the point: the user must have the note on the screen when deciding whether to go
  // on.
  EXPECT_LT(noted, asked);
  EXPECT_EQ(ReadAll(rom), image);  // Answered "c" on reading it: nothing written.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"});
}

/// What quillane-cli's standard output is in a case of the table below.
enum class StandardOut { Full, Closed, ClosedPipe };

TEST_F(CliProgramTest, EveryLineIsWrittenOrTheRunSaysSo) {
  MakeStandIn(rom);
  const Bytes standIn = ReadAll(rom);
  // The system's words for a write to /dev/full, which opens normally and then fails each write
  // for lack of space.
  const std::string full = "quillane-cli: write error: No space left on device\n";
  const std::string closed = "quillane-cli: write error: Bad file descriptor\n";
  using Keys = std::vector<std::string>;
  // One command line with the state of its standard output, and what must come of it.
  struct Case {
    std::vector<std::string> args;
    StandardOut out;
    int status;
    std::string err;
    std::optional<Keys> patchedWith = std::nullopt;  ///< Unset: ROM unchanged.
  };
  const Case cases[] = {
      {{"--check"}, StandardOut::Full, 1, full},
      {{"--help"}, StandardOut::Full, 1, full},
      {{"--version"}, StandardOut::Full, 1, full},
      // Patched, but its message lost: the run says so.
      {{"--all", "--no-backup", "ff6.smc"}, StandardOut::Full, 1, full, Keys{"main", "all"}},
      {{"--check"}, StandardOut::Closed, 1, closed},
      {{"--help"}, StandardOut::Closed, 1, closed},
      // The image patched as by any run, and nothing of the messages in it.
      {{"--no-fixes", "--no-backup"}, StandardOut::Closed, 1, closed, Keys{"main"}},
      // Nothing to write: a closed standard output is no failure.
      {{"--bogus"}, StandardOut::Closed, 2,
       "quillane-cli: unrecognized option '--bogus'\n" + std::string(kTryHelp)},
      {{"--no-backup", "none.smc"}, StandardOut::Closed, 1,
       "quillane-cli: Rom file does not exist!\n"},
  };
  for (const Case& c : cases) {
    WriteAll(rom, standIn);
    const Outcome run = RunCli(dir.path(), c.args, [&] {
      // Opened and put over descriptor 1 in the child, after RunCli has set up its own file there.
      if (c.out == StandardOut::Full) ::dup2(::open("/dev/full", O_WRONLY), 1);
      if (c.out == StandardOut::Closed) ::close(1);
    });
    const std::string args = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << args;
    EXPECT_EQ(run.err, c.err) << args;
    // A lost message doesn't undo the patch: the image must be complete even where the status is
    // 1, so a script can't conclude from the status alone that nothing was changed.
    EXPECT_EQ(ReadAll(rom), c.patchedWith ? Patched(dir, standIn, *c.patchedWith) : standIn)
        << args;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"}) << args;
  }
}

TEST_F(CliProgramTest, AStandardStreamClosedAtTheStartNeverTakesTheImagesPlace) {
  // A closed descriptor is the next one a file gets: the image, or the
  // backup's copy, would take it and receive the lines meant for it.
  const Bytes unknown = image;  // No image IMAGES lists: the run prints a note.
  // Has to be computed here, while the pattern is still in the file; the next line overwrites it.
  const std::string unknownNote = NoteFor(dir.path(), "ff6.smc");
  MakeStandIn(rom);
  const Bytes known = ReadAll(rom);
  // The known image less its 512 bytes of header, for the cases that print an additional line to
  // standard output.
  const Bytes bareKnown(known.begin() + 512, known.end());
  const Bytes knownAll = Patched(dir, known, {"main", "all"});
  const Bytes bareKnownAll(knownAll.begin() + 512, knownAll.end());
  const std::string patched = "ff6.smc patched succesfully\n";
  const std::string headerless = std::string(cli::kHeaderlessNote) + "\n" + patched;
  const std::string writeError = "quillane-cli: write error: Bad file descriptor\n";
  struct Case {
    int closed;  ///< The descriptor closed when the program starts.
    const char* backup;
    // References, not copies: they spare several megabytes for each row, and the loop below tells
    // the unknown image from the others by its address.
    const Bytes& before;
    const Bytes& after;
    int status;
    std::string out, err;
  };
  const Bytes patchedUnknown = Patched(dir, unknown, {"main", "all"});
  // Losing standard output costs the status, since the message was lost. Losing standard error
  // costs only the note and leaves the status at 0, and losing standard input changes nothing,
  // because the backup answer is on the command line.
  const Case cases[] = {
      {1, "--no-backup", unknown, patchedUnknown, 1, "", unknownNote + writeError},
      {1, "--backup", unknown, patchedUnknown, 1, "", unknownNote + writeError},
      {1, "--no-backup", known, knownAll, 1, "", writeError},
      {1, "--backup", known, knownAll, 1, "", writeError},
      {1, "--no-backup", bareKnown, bareKnownAll, 1, "", writeError},
      {2, "--no-backup", unknown, patchedUnknown, 0, patched, ""},
      {2, "--backup", unknown, patchedUnknown, 0, patched, ""},
      {2, "--backup", known, knownAll, 0, patched, ""},
      {2, "--backup", bareKnown, bareKnownAll, 0, headerless, ""},
      {0, "--no-backup", unknown, patchedUnknown, 0, patched, unknownNote},
      {0, "--backup", unknown, patchedUnknown, 0, patched, unknownNote},
      {0, "--backup", known, knownAll, 0, patched, ""},
  };
  for (const Case& c : cases) {
    const std::string what = "fd " + std::to_string(c.closed) + " closed, " + c.backup + ", " +
                             (&c.before == &unknown ? "unknown" : "known") + " image of " +
                             std::to_string(c.before.size()) + " bytes";
    // The backup of the row before would otherwise appear among the names of a row run with
    // --no-backup.
    std::filesystem::remove(rom + ".BAK");
    WriteAll(rom, c.before);
    // Closes the descriptor after RunCli has pointed it at its file, so the program really starts
    // without it.
    const Outcome run = RunCli(dir.path(), {"--all", c.backup}, [&] { ::close(c.closed); });
    EXPECT_EQ(run.status, c.status) << what;
    EXPECT_EQ(run.out, c.out) << what;
    EXPECT_EQ(run.err, c.err) << what;
    // Comparing the whole image is what would reveal a message written into it.
    EXPECT_EQ(ReadAll(rom), c.after) << what;
    if (std::string(c.backup) == "--backup") {
      // The backup is held to the same test, as its file too could have been given the free
      // descriptor.
      EXPECT_EQ(ReadAll(rom + ".BAK"), c.before) << what;
      EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ff6.smc", "ff6.smc.BAK"})) << what;
    } else {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"ff6.smc"}) << what;
    }
  }
}

TEST_F(CliProgramTest, AReaderThatWentAwayEndsItQuietly) {
  MakeStandIn(rom);
  for (const bool ignored : {false, true}) {  // SIGPIPE as most shells leave it, or ignored.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--check"}}) {
      // The read end is closed in the parent before the child is made, so no process holds one and
      // the very first write finds no reader.
      int ends[2];
      ASSERT_EQ(::pipe(ends), 0);
      ::close(ends[0]);  // The reader went away before the first line.
      const Outcome run = RunCli(dir.path(), args, [&] {
        ::dup2(ends[1], 1);
        ::close(ends[1]);
        // An ignored signal stays ignored across execv, so the program starts with writes that
        // fail instead of ending it.
        if (ignored) ::signal(SIGPIPE, SIG_IGN);
      });
      ::close(ends[1]);
      // Expected in both cases: even when started with the signal ignored, the program must end by
      // it, as a shell expects of a command whose reader has gone, and say nothing on standard
      // error.
      EXPECT_EQ(run.signal, SIGPIPE) << ignored << ::testing::PrintToString(args);
      EXPECT_EQ(run.err, "") << ignored;
    }
  }
}

}  // namespace
}  // namespace quillane
