// A path's plain spelling, which tells "o.smc" and "./o.smc" for one file
// before any of them exists.
#include "platform/path_spelling.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

TEST(PathSpelling, OnePathWrittenTwoWaysHasOnePlainSpelling) {
  struct Case {
    const char* path;
    const char* plain;
  };
  const Case cases[] = {
      {"o.smc", "o.smc"},
      {"./o.smc", "o.smc"},
      {"a//b/./o.smc", "a/b/o.smc"},
      {"a/b/../o.smc", "a/o.smc"},
      {"a/../../o.smc", "../o.smc"},  // Above the working folder: kept.
      {"../a/../o.smc", "../o.smc"},
      {"/../o.smc", "/o.smc"},  // Above the root: the root.
      {"//x/./o.smc", "/x/o.smc"},
      {"a/..", "."},
      {"", "."},
      {"dir/", "dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainSpelling(c.path), c.plain) << c.path;
}

TEST(PathSpelling, TellsWhetherTwoPathsAreOneSpeltTwoWays) {
  EXPECT_TRUE(SameSpelling("o.smc", "./o.smc"));
  EXPECT_TRUE(SameSpelling("x/../ff6.smc.BAK", "ff6.smc.BAK"));
  EXPECT_FALSE(SameSpelling("o.smc", "p.smc"));
  EXPECT_FALSE(SameSpelling("o.smc", "/o.smc"));
  EXPECT_FALSE(SameSpelling("o.smc", "O.SMC"));
#ifdef _WIN32
  EXPECT_TRUE(SameSpelling("C:\\roms\\.\\ff6.smc", "C:/roms/ff6.smc"));
  EXPECT_FALSE(SameSpelling("C:\\ff6.smc", "D:\\ff6.smc"));
#else
  EXPECT_FALSE(SameSpelling("a\\o.smc", "a/o.smc"));  // A backslash is part of a name.
#endif
}

}  // namespace
}  // namespace quillane
