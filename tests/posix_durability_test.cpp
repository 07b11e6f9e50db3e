// The order in which quillane-cli puts a moved copy on the disk, as strace
// sees the real program: the copy's data, the move, the moved file itself
// (where its size and place live in its name's entry, as on FAT), then its
// folder, before the message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/test_util.h"

namespace quillane {
namespace {

/// The lines strace wrote for the flushes and moves of one run of
/// quillane-cli with `args` in `dir` (the stand-in image as ff6.smc), with
/// the files the flushes name.
std::vector<std::string> Trace(const test::TempDir& dir, const std::string& args) {
  // LeakSanitizer, where the build has it, can't run under ptrace.
  const std::string command =
      "cd '" + dir.path().string() + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
      "strace -y -o .trace " +
      "-e trace=fsync,fdatasync,rename,renameat,renameat2,write '" + QUILLANE_CLI_PATH + "' " +
      args + " > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream trace(dir.File(".trace"));
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("write(1", 0) == 0) {
      lines.push_back("message");
    } else if (line.rfind("write(", 0) != 0 && line.rfind("+++", 0) != 0) {
      lines.push_back(line.substr(0, line.find(')') + 1));
    }
  }
  std::filesystem::remove(dir.File(".trace"));
  return lines;
}

TEST(PosixDurability, EachMovedCopyIsFlushedThenItsFolderBeforeTheMessage) {
  struct Case {
    const char* args;
    const char* moved;
  };
  for (const Case& c : {Case{"--all --backup ff6.smc", "ff6.smc.BAK"},
                        Case{"--all --output out.smc ff6.smc", "out.smc"}}) {
    test::TempDir dir;
    test::WriteAll(dir.File("ff6.smc"), test::Pattern(test::kHeaderedSize));
    const std::vector<std::string> lines = Trace(dir, c.args);
    const std::string folder = std::filesystem::canonical(dir.path()).string();
    const std::string moved = folder + "/" + c.moved;
    const auto rename = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("rename") == 0;
    });
    ASSERT_NE(rename, lines.end()) << c.args;
    ASSERT_GE(lines.end() - rename, 4) << c.args;
    // The copy's data went first.
    ASSERT_NE(rename, lines.begin()) << c.args;
    EXPECT_TRUE(std::regex_search(*(rename - 1), std::regex("^fdatasync\\(\\d+<.*\\.tmp-")))
        << *(rename - 1);
    EXPECT_NE(rename->find(std::string("\"") + c.moved + "\""), std::string::npos) << *rename;
    EXPECT_TRUE(std::regex_match(*(rename + 1), std::regex("fsync\\(\\d+<" + moved + ">\\)")))
        << c.args << ": " << *(rename + 1);
    EXPECT_TRUE(std::regex_match(*(rename + 2), std::regex("fsync\\(\\d+<" + folder + ">\\)")))
        << c.args << ": " << *(rename + 2);
    EXPECT_EQ(lines.back(), "message") << c.args;
  }
}

}  // namespace
}  // namespace quillane
