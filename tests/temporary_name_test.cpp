// Temporary names: within the file system's limit on a name's length for
// every name a backup can have, unique, and telling which file each copy
// was to become; and an image whose name is near that limit is backed up
// and patched like any other.
#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/console_dialogs.h"
#include "patchset/builtin_patches.h"
#include "tests/test_util.h"
#include "run/patch_run.h"

namespace quillane {
namespace {

using test::Bytes;
using test::ReadAll;

constexpr std::uint64_t kWidestProcess = UINT64_MAX;
constexpr int kLastCount = 99;

/// True when `text` is whole UTF-8: no sequence cut short or begun in its middle.
bool IsWholeUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC0 ? 2
                                              : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(TemporaryNames, FitTheLimitAndAreKnownForTheirOwnFileAlone) {
  struct Case {
    const char* name;
    std::string file;
    std::size_t limit;
  };
  const Case cases[] = {
      {"a short name", "ff6.smc.BAK", kNameLimit},
      {"the longest that stays whole", std::string(218, 'a'), kNameLimit},
      {"the first that is cut short", std::string(219, 'a'), kNameLimit},
      {"the .BAK of a 240-byte name", std::string(240, 'r') + ".BAK", kNameLimit},
      {"the .BAK of a 251-byte name", std::string(247, 'r') + ".smc.BAK", kNameLimit},
      {"as long as a name can be", std::string(255, 'z'), kNameLimit},
      {"three-byte characters", Repeat("\xE3\x81\x82", 83) + ".BAK", kNameLimit},
      {"four-byte characters", Repeat("\xF0\x9F\x8E\xAE", 62) + ".BAK", kNameLimit},
      {"a file system of 143-byte names", std::string(139, 'e') + ".BAK", 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string widest = TemporaryName(c.file, kWidestProcess, kLastCount, c.limit);
    EXPECT_LE(widest.size(), c.limit);
    EXPECT_TRUE(IsWholeUtf8(widest) || !IsWholeUtf8(c.file));
    EXPECT_TRUE(IsTemporaryNameFor(widest, c.file, c.limit));
    // Each process and count has a name of its own.
    EXPECT_NE(TemporaryName(c.file, 7, 0, c.limit), TemporaryName(c.file, 7, 1, c.limit));
    EXPECT_NE(TemporaryName(c.file, 7, 0, c.limit), TemporaryName(c.file, 70, 0, c.limit));
    // Another file's copies are never taken for this one's, even where the
    // two names begin alike for longer than any copy's name keeps.
    std::string changedAtTheEnd = c.file;
    changedAtTheEnd.back() = changedAtTheEnd.back() == 'x' ? 'y' : 'x';
    for (const std::string& other : {changedAtTheEnd, c.file + "x", c.file.substr(1)}) {
      EXPECT_FALSE(IsTemporaryNameFor(TemporaryName(other, 7, 0, c.limit), c.file, c.limit))
          << other;
    }
    EXPECT_FALSE(IsTemporaryNameFor(c.file, c.file, c.limit));
  }
}

TEST(TemporaryNames, AShortNameKeepsItsFileNameWholeAndAsksForDigitsAfterTheMark) {
  EXPECT_EQ(TemporaryName("ff6.smc.BAK", 4711, 2), "ff6.smc.BAK.tmp-quillane-4711-2");
  struct Case {
    const char* candidate;
    bool known;
  };
  const Case cases[] = {
      {"ff6.smc.BAK.tmp-quillane-4711-2", true},    {"ff6.smc.BAK.tmp-quillane-0-0", true},
      {"ff6.smc.BAK.tmp-quillane-4711-", false},    {"ff6.smc.BAK.tmp-quillane--2", false},
      {"ff6.smc.BAK.tmp-quillane-4711-2x", false},  {"ff6.smc.BAK.tmp-quillane-47a1-2", false},
      {"ff6.smc.BAK.tmp-quillane-4711-2-3", false}, {"ff6.smc.BAK.tmp-4711-2", false},
      {"xff6.smc.BAK.tmp-quillane-4711-2", false},  {"ff6.smc.BAK.BAK.tmp-quillane-4711-2", false},
      {"ff6.smc.tmp-quillane-4711-2", false},       {"FF6.SMC.BAK.tmp-quillane-4711-2", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTemporaryNameFor(c.candidate, "ff6.smc.BAK"), c.known) << c.candidate;
  }
  // Windows compares names without regard to letter case.
  EXPECT_TRUE(
      IsTemporaryNameFor("FF6.SMC.BAK.TMP-QUILLANE-4711-2", "ff6.smc.BAK", kNameLimit, true));
}

TEST(TemporaryNames, NameStartIsPastTheLastFolder) {
  EXPECT_EQ(NameStart("ff6.smc"), 0u);
  EXPECT_EQ(NameStart("roms/ff6.smc"), 5u);
  EXPECT_EQ(NameStart("/ff6.smc"), 1u);
  EXPECT_EQ(NameStart("roms/"), 5u);
#ifdef _WIN32
  EXPECT_EQ(NameStart("C:\\roms\\ff6.smc"), 8u);
  EXPECT_EQ(NameStart("C:ff6.smc"), 2u);
#else
  EXPECT_EQ(NameStart("roms\\ff6.smc"), 0u);  // A backslash is part of a name here.
#endif
}

/// One run of "All available fixes" on `rom`, answered `answer`, into
/// `output` when it is not empty; what it said.
std::string RunAll(const std::string& rom, TAnswer answer, const std::string& output = "") {
  std::istringstream in;
  std::ostringstream out, err;
  cli::ConsoleDialogs dialogs(in, out, err);
  EXPECT_EQ(RunPatch(test::AllFixesRun(rom, answer, output), dialogs), TRunResult::Patched)
      << err.str();
  return err.str() + out.str();
}

TEST(TemporaryNames, AnImageNamedNearTheLimitIsBackedUpAndPatchedIntoANameAsLong) {
  const Bytes original = test::Pattern(test::kHeaderedSize, 3);
  test::TempDir reference;
  test::WriteAll(reference.File("ff6.smc"), original);
  RunAll(reference.File("ff6.smc"), TAnswer::No);
  const Bytes patched = ReadAll(reference.File("ff6.smc"));
  // 240 to 251 bytes: the .BAK fits in a name (cp makes it), its copy's
  // name with the whole name kept would not.
  for (const std::size_t length : {240, 250, 251}) {
    SCOPED_TRACE(std::to_string(length) + "-byte name");
    test::TempDir dir;
    const std::string name = std::string(length - 4, 'r') + ".smc";
    const std::string output = std::string(length - 4, 'o') + ".smc";
    const std::string rom = dir.File(name);
    test::WriteAll(rom, original);
    RunAll(rom, TAnswer::No, dir.File(output));
    EXPECT_EQ(ReadAll(dir.File(output)), patched);
    EXPECT_EQ(ReadAll(rom), original);
    RunAll(rom, TAnswer::Yes);
    EXPECT_EQ(ReadAll(rom + ".BAK"), original);
    EXPECT_EQ(ReadAll(rom), patched);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{output, name, name + ".BAK"}));
  }
}

}  // namespace
}  // namespace quillane
