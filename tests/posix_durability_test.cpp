// The order in which quillane-cli puts a moved copy on the disk, as strace
// sees the real program: the copy's data after its last write, the move,
// the moved file itself (where its size and place live in its name's
// entry, as on FAT), then its folder, before the message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "tests/test_util.h"

namespace quillane {
namespace {

/// The lines strace wrote for the flushes, moves and writes of one run of
/// quillane-cli with `args` in `dir` (the stand-in image as ff6.smc), each
/// cut after the file it names: "message" for a write to standard output,
/// and the writes to temporary copies; other writes are left out.
std::vector<std::string> Trace(const test::TempDir& dir, const std::string& args) {
  // LeakSanitizer, where the build has it, can't run under ptrace.
  const std::string command =
      "cd '" + dir.path().string() + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" " +
      "strace -y -o .trace " +
      "-e trace=fsync,fdatasync,rename,renameat,renameat2,write,pwrite64 '" + QUILLANE_CLI_PATH +
      "' " + args + " > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> lines;
  std::ifstream trace(dir.File(".trace"));
  const std::regex copyWrite("^(write|pwrite64)\\(\\d+<[^>]*\\.tmp-[^>]*>");
  for (std::string line; std::getline(trace, line);) {
    std::smatch write;
    if (line.rfind("write(1", 0) == 0) {
      lines.push_back("message");
    } else if (std::regex_search(line, write, copyWrite)) {
      lines.push_back(write.str() + ")");
    } else if (line.rfind("write(", 0) != 0 && line.rfind("pwrite64(", 0) != 0 &&
               line.rfind("+++", 0) != 0) {
      lines.push_back(line.substr(0, line.find(')') + 1));
    }
  }
  std::filesystem::remove(dir.File(".trace"));
  return lines;
}

/// The path of the file the line's call names by its descriptor
/// ("fdatasync(5</x/y>)" names /x/y), or "".
std::string FileOf(const std::string& line) {
  const std::size_t open = line.find('<'), close = line.rfind('>');
  return open == std::string::npos || close == std::string::npos || close < open
             ? ""
             : line.substr(open + 1, close - open - 1);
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
    EXPECT_NE(rename->find(std::string("\"") + c.moved + "\""), std::string::npos) << *rename;
    // The copy: the name the move takes it from, as its descriptor names it.
    std::smatch from;
    ASSERT_TRUE(std::regex_search(*rename, from, std::regex("\"([^\"]*\\.tmp-[^\"]*)\"")))
        << *rename;
    const std::string copy = folder + "/" + from[1].str();
    // Its data went to the disk after its last write and before the move:
    // a flush between two of its writes (the one before it grows) is not that.
    auto lastWrite = rename;
    while (lastWrite != lines.begin() &&
           !((lastWrite->starts_with("write(") || lastWrite->starts_with("pwrite64(")) &&
             FileOf(*lastWrite) == copy)) {
      --lastWrite;
    }
    ASSERT_NE(lastWrite, rename) << c.args;
    ASSERT_TRUE(FileOf(*lastWrite) == copy) << c.args << ": no write of " << copy;
    const auto flush = std::find_if(lastWrite, rename, [&](const std::string& line) {
      return line.starts_with("fdatasync(") && FileOf(line) == copy;
    });
    EXPECT_NE(flush, rename) << c.args << ": " << copy << " moved unflushed after " << *lastWrite;
    EXPECT_TRUE(std::regex_match(*(rename + 1), std::regex("fsync\\(\\d+<" + moved + ">\\)")))
        << c.args << ": " << *(rename + 1);
    EXPECT_TRUE(std::regex_match(*(rename + 2), std::regex("fsync\\(\\d+<" + folder + ">\\)")))
        << c.args << ": " << *(rename + 2);
    EXPECT_EQ(lines.back(), "message") << c.args;
  }
}

}  // namespace
}  // namespace quillane
