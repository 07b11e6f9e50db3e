// quillane-cli --check's findings: the report's form, which patches stand
// in clean, patched, fixes-only, headerless and half-patched images (held
// against what the applier itself writes), known images, and the shared
// lock under which the image is read.
#include <gtest/gtest.h>

#include "patcher/ips.h"
#include "patchset/builtin_patches.h"
#include "run/image_report.h"
#include "run/report_text.h"
#include "tests/test_util.h"

namespace quillane::cli {
namespace {

using test::Bytes;
using test::ReadAll;
using test::WriteAll;

using test::kHeaderedSize;

// Puts an image in a temporary file, patches it with the applier where a case needs that, and
// compares what the check reports with the bytes, digests or record counts worked out separately.
// Check opens the file by its path on each call, so it reports whatever the last WriteAll or Apply
// left there. The step tests drive ImageCheck directly: Step until it returns true, then Finish.
// The KnownImages tests at the end need no file and cover the list of known images: its parsing,
// the lookup by SHA-1 and size, and the quicker match by size and CRC-32.
class ImageCheckTest : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture, so a test may overwrite or patch the file without
  // affecting the next one.
  void SetUp() override { WriteAll(rom, clean); }

  /// Applies `keys` to the file in place, `shift` bytes from their offsets.
  void Apply(const std::vector<std::string>& keys, std::int64_t shift = 0,
             const PatchSource& patches = BuiltinPatches()) {
    // Record offsets count the copier header, so a headerless file needs a shift of -512: a record
    // at 0x31BC00 then lands at 0x31BA00.
    test::ApplyPatches(rom, keys, patches, shift);
  }

  // With the default empty list no image can be recognised, which is enough for tests that look
  // only at layout, digests or patches.
  ImageReport Check(const std::vector<KnownImage>& known = {}) {
    return CheckImage(rom, RealFileSystem(), BuiltinPatches(), BuiltinPatchKeys(), known);
  }

  /// Each patch's status text, by key.
  static std::map<std::string, std::string> Statuses(const ImageReport& report) {
    std::map<std::string, std::string> texts;
    for (const PatchStatus& status : report.patches) texts[status.key] = StatusText(status);
    return texts;
  }

  /// The records of `key` that the applier would leave unchanged in the
  /// file: applying the patch to a copy rewrites none of their bytes.
  std::size_t RecordsTheApplierWouldNotChange(const std::string& key) {
    // The patch goes onto a copy, so the file under test stays as it was. No shift is passed, so
    // the count holds only for an image with a copier header.
    const Bytes before = ReadAll(rom);
    const std::string copy = dir.File("copy.tmp");
    WriteAll(copy, before);
    test::ApplyPatches(copy, {key}, BuiltinPatches());
    const Bytes after = ReadAll(copy);
    std::filesystem::remove(copy);
    const Bytes patch = BuiltinPatches().Load(key);
    std::size_t unchanged = 0;
    for (const IpsRecord& r : ParseIps(patch, key)) {
      // A run stores one value and how often it repeats, a literal stores its bytes, so the length
      // comes from a different field for each.
      const std::size_t end = r.offset + (r.isRun ? r.count : r.size);
      // The bound is tested first: a record reaching past the old end makes the file grow, so it
      // counts as changed, and `before` must not be read there. Each true result adds 1.
      unchanged += end <= before.size() &&
                   std::equal(before.begin() + r.offset, before.begin() + end,
                              after.begin() + r.offset);
    }
    return unchanged;
  }

  test::TempDir dir;
  // Initialised from `dir`, which therefore has to be declared before it.
  std::string rom = dir.File("ff6.smc");
  // 3,146,240 bytes: a 512-byte header and 3,145,728 bytes of cartridge data. It stays constant,
  // so tests can compare with it after the file has changed.
  const Bytes clean = test::Pattern(kHeaderedSize, 7);
};

TEST_F(ImageCheckTest, TheReportHasItsLinesInOrder) {
  const ImageReport report =
      Check({{"0000000000000000000000000000000000000000", 1, "other", std::nullopt}});
  const std::string text = FormatReport(report);
  // Skips the 6 characters of the label and takes 40, the length of a SHA-1 in hex. Since the
  // digits come from the report itself, the comparison below fixes only their place and length;
  // the last check makes sure they are lower-case hex.
  const std::string sha1 = text.substr(text.find("sha1: ") + 6, 40);
  EXPECT_EQ(text, "file: " + rom + "\n"
                  "size: 3146240 bytes\n"
                  "format: ROM image\n"
                  "layout: copier header\n"
                  "crc32: " + Crc32Text(report.cartridge.crc32) + "\n"
                  "sha1: " + sha1 + "\n"
                  "image: unknown\n"
                  "main: not applied\nall: not applied\ncayenne: not applied\n"
                  "equip: not applied\nevade: not applied\nripple: not applied\n"
                  "vanish: not applied\n");
  EXPECT_EQ(sha1.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ImageCheckTest, TheFormatLineSaysWhatAFilePlainlyIsInsteadOfAnImage) {
  const std::pair<Bytes, std::string> cases[] = {
      {{0x1F, 0x8B, 0x08, 0x00}, "a gzip archive, not a ROM image: unpack it first"},
      {{'P', 'K', 3, 4}, "a ZIP archive, not a ROM image: unpack it first"},
      {{0xFF, 0xD8, 0xFF, 0xE1}, "a JPEG picture, not a ROM image"},
      {{'%', 'P', 'D', 'F', '-', '1'}, "a PDF document, not a ROM image"},
      {{}, "ROM image"},
  };
  for (const auto& [start, format] : cases) {
    // Only the first few bytes are replaced, so the size stays the same and the change lies within
    // the header. The empty start copies nothing and leaves an ordinary image as the contrast.
    Bytes file = clean;
    std::copy(start.begin(), start.end(), file.begin());
    WriteAll(rom, file);
    const ImageReport report = Check();
    EXPECT_EQ(report.format, format);
    // The other lines are as for any file: its size, hashes and patches.
    const std::string text = FormatReport(report);
    EXPECT_EQ(text.substr(0, text.find("layout: ")),
              "file: " + rom + "\nsize: 3146240 bytes\nformat: " + format + "\n");
    // The overwritten bytes are among the 512 left out of the hash, so the digest is that of the
    // unchanged cartridge data.
    EXPECT_EQ(report.cartridge.sha1, DigestsOf(std::span(file).subspan(512)).sha1);
    for (const auto& [key, status] : Statuses(report)) EXPECT_EQ(status, "not applied") << key;
  }
}

TEST_F(ImageCheckTest, TheHashesAreOfTheCartridgeDataWithoutTheHeader) {
  const Digests cartridge = DigestsOf(std::span(clean).subspan(512));
  EXPECT_EQ(Check().cartridge.sha1, cartridge.sha1);
  EXPECT_EQ(Check().cartridge.crc32, cartridge.crc32);
  // Without the header the size is 3,145,728 bytes, exactly 96 * 32 KiB, so the layout can be told
  // from the size.
  WriteAll(rom, Bytes(clean.begin() + 512, clean.end()));  // The same cartridge, no header.
  const ImageReport bare = Check();
  EXPECT_EQ(bare.layout, Layout::NoCopierHeader);
  EXPECT_EQ(bare.cartridge.sha1, cartridge.sha1);
}

TEST_F(ImageCheckTest, InStepsItHashesABlockAtATimeAndEndsWithTheSameDigests) {
  // What the patch records reach is read first (an ordinary image all of
  // it), then read on past it; all of it hashed a block at a time.
  for (const std::size_t size : {std::size_t{kHeaderedSize}, (std::size_t{17} << 20) + 5}) {
    Bytes image = test::Pattern(size, 3);
    WriteAll(rom, image);
    ImageCheck check(rom, RealFileSystem(), BuiltinPatches(), BuiltinPatchKeys(), {});
    // The total counts the whole file, header included, although the header is left out of the
    // digests.
    EXPECT_EQ(check.Total(), size);
    // Read from the check, not assumed to be 0, so that the first step is measured from wherever
    // the count starts.
    std::uint64_t before = check.Done();
    int steps = 0;
    for (bool done = false; !done; ++steps) {
      done = check.Step();
      // Every step has to advance, or a caller looping until done would never finish, and none may
      // advance more than 1 MiB, which bounds the time between two steps.
      EXPECT_GT(check.Done(), before) << size;
      EXPECT_LE(check.Done() - before, std::uint64_t{1} << 20) << size;
      before = check.Done();
    }
    EXPECT_EQ(check.Done(), size);
    // The shift drops the remainder: at least 3 steps for 3,146,240 bytes and 17 for 17,825,797.
    EXPECT_GE(steps, static_cast<int>(size >> 20)) << size;
    const ImageReport report = check.Finish();
    // The larger size is 5 bytes over a multiple of 32 KiB, so it fits neither layout, yet the
    // first 512 bytes are still expected to be left out.
    const Digests cartridge = DigestsOf(std::span(image).subspan(512));
    EXPECT_EQ(report.cartridge.sha1, cartridge.sha1) << size;
    EXPECT_EQ(report.cartridge.crc32, cartridge.crc32) << size;
  }
}

#ifndef _WIN32  // On Windows the check's shared open lets no one shrink the file meanwhile.
TEST_F(ImageCheckTest, InStepsAFileThatShrinksBetweenStepsIsAReadError) {
  WriteAll(rom, test::Pattern(std::size_t{20} << 20, 3));
  ImageCheck check(rom, RealFileSystem(), BuiltinPatches(), BuiltinPatchKeys(), {});
  // The file must be long enough that one step does not finish it; otherwise shrinking it
  // afterwards would prove nothing.
  EXPECT_FALSE(check.Step());
  std::filesystem::resize_file(rom, std::size_t{17} << 20);  // Past what was read at first.
  try {
    // Ends by the exception when a step reaches the missing bytes. A check that took the shorter
    // file as complete would leave the loop normally and run into the failure below.
    while (!check.Step()) {
    }
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
}
#endif

TEST_F(ImageCheckTest, AWholeRunShowsEveryPatchApplied) {
  Apply({"main", "all"});
  const ImageReport report = Check();
  // The image grows by 1 MiB, from 3,146,240 to 4,194,816 bytes.
  EXPECT_EQ(report.size, 4194816u);
  // The single fixes were not applied by their own keys, but they must show as applied too,
  // because their records stand after "main" and "all".
  for (const auto& [key, text] : Statuses(report)) EXPECT_EQ(text, "applied") << key;
}

TEST_F(ImageCheckTest, AHeaderlessImageIsCheckedAt512BytesLower) {
  WriteAll(rom, Bytes(clean.begin() + 512, clean.end()));
  // The shift matches the file just written; without it the records would land 512 bytes too high
  // and the check would not find them.
  Apply({"main", "all"}, -512);
  const ImageReport report = Check();
  EXPECT_EQ(report.layout, Layout::NoCopierHeader);
  EXPECT_EQ(report.size, 4194304u);
  for (const auto& [key, text] : Statuses(report)) EXPECT_EQ(text, "applied") << key;
}

TEST_F(ImageCheckTest, FixesAloneShowTheFixesAndMainNotApplied) {
  Apply(test::FixKeys());
  // Counted on a copy before the check. The count must not be zero, or the case would not show
  // that matching records alone do not make a patch partly applied.
  const std::size_t mainStanding = RecordsTheApplierWouldNotChange("main");
  const ImageReport report = Check();
  EXPECT_EQ(report.layout, Layout::CopierHeader);  // Decided by the fixes: the size tells nothing.
  std::map<std::string, std::string> statuses = Statuses(report);
  for (const char* fix : {"all", "cayenne", "equip", "evade", "ripple", "vanish"}) {
    EXPECT_EQ(statuses[fix], "applied") << fix;
  }
  // Runs of zeros of MAIN stand in the stretch that EQUIP's growth filled
  // with zeros, but no run was interrupted: MAIN is not applied.
  ASSERT_GT(mainStanding, 0u);
  EXPECT_EQ(statuses["main"], "not applied");
}

TEST_F(ImageCheckTest, AnInterruptedRunShowsHowFarItGot) {
  // MAIN's first 400 records, as a run that failed part-way leaves them.
  const Bytes main = BuiltinPatches().Load("main");
  // The records refer to their data by index into the patch, so `main` has to stay alive and
  // unchanged while they are used.
  const std::vector<IpsRecord> records = ParseIps(main, "main");
  test::PatchBuilder first;
  for (std::size_t i = 0; i < 400; ++i) {
    const IpsRecord& r = records[i];
    if (r.isRun) {
      first.Run(r.offset, r.count, r.value);
    } else {
      // Rebuilds the literal from the original patch bytes, starting at the record's data index.
      first.Literal(r.offset, Bytes(main.begin() + r.dataIndex, main.begin() + r.dataIndex + r.size));
    }
  }
  // The shortened patch is stored under the key "main", so Apply writes only its 400 records while
  // Check still compares with the full built-in patch.
  Apply({"main"}, 0, test::MemoryPatches({{"main", first.End()}}));
  // May exceed 400, because later records can match bytes already in the image. The expected text
  // therefore uses this count and not 400.
  const std::size_t standing = RecordsTheApplierWouldNotChange("main");
  EXPECT_GE(standing, 400u);
  std::map<std::string, std::string> statuses = Statuses(Check());
  EXPECT_EQ(statuses["main"], "partly applied (" + std::to_string(standing) + " of 1803 records)");
  EXPECT_EQ(statuses["all"], "not applied");
}

TEST_F(ImageCheckTest, AKnownImageIsNamedInEitherLayout) {
  const Bytes cartridge(clean.begin() + 512, clean.end());
  const std::string hex = Sha1Text(Check().cartridge.sha1);
  // Both lines carry the same SHA-1, since the hash leaves out the header. Only the size,
  // 3,146,240 or 3,145,728, tells the two layouts apart.
  const std::vector<KnownImage> known = ParseKnownImages(
      "# comment\n\n" + hex + " 3146240 Test image, headered\n" + hex +
      " 3145728 Test image, bare\n");
  EXPECT_EQ(Check(known).description, "Test image, headered");
  WriteAll(rom, cartridge);
  EXPECT_EQ(Check(known).description, "Test image, bare");
  // The file has no header by now, hence the shift. The patch changes cartridge data, so the SHA-1
  // no longer matches either line.
  Apply({"cayenne"}, -512);
  EXPECT_EQ(Check(known).description, "unknown");
}

// The findings the notes print: which patches stand, wholly or in part,
// and whether the image is one of those listed, as data.
TEST_F(ImageCheckTest, TheFindingsTellThePatchesThatStandAndWhetherTheImageIsListed) {
  const std::string hex = Sha1Text(Check().cartridge.sha1);
  const std::vector<KnownImage> self = ParseKnownImages(hex + " 3146240 Test image\n");
  const std::vector<KnownImage> other =
      ParseKnownImages(std::string(40, '0') + " 3146240 Another image\n");
  // An empty list gives Untold, while a list without a match gives Unknown: with nothing to
  // compare against, no verdict is possible.
  const std::vector<KnownImage> none;
  const struct {
    const char* name;
    std::vector<std::string> applied;
    // A reference to one of the lists above, which must outlive the cases.
    const std::vector<KnownImage>& known;
    ImageIdentity identity;
    std::vector<std::string> standing, partly;
  } cases[] = {
      {"clean, listed", {}, self, ImageIdentity::Known, {}, {}},
      {"clean, no list", {}, none, ImageIdentity::Untold, {}, {}},
      {"clean, another listed", {}, other, ImageIdentity::Unknown, {}, {}},
      // ALL holds the Equip fix: that much of it stands too.
      {"equip", {"equip"}, other, ImageIdentity::Unknown, {"all", "equip"}, {"all"}},
      {"everything", {"main", "all"}, none, ImageIdentity::Untold, BuiltinPatchKeys(), {}},
  };
  for (const auto& c : cases) {
    // Restores the image for each case, since the patches of the case before are still in the
    // file.
    WriteAll(rom, clean);
    if (!c.applied.empty()) Apply(c.applied);
    const ImageReport report = Check(c.known);
    const ImageFindings& found = report.findings;
    EXPECT_EQ(found.identity, c.identity) << c.name;
    // The SHA-1 is filled in only for an image that a list was searched for in vain; in the other
    // two cases it stays empty.
    EXPECT_EQ(found.sha1,
              c.identity == ImageIdentity::Unknown ? Sha1Text(report.cartridge.sha1) : "")
        << c.name;
    EXPECT_EQ(found.standing, c.standing) << c.name;
    EXPECT_EQ(found.partly, c.partly) << c.name;
    EXPECT_EQ(found.NoPatchStands(), c.standing.empty()) << c.name;
    EXPECT_EQ(NoPatchStands(report.patches), c.standing.empty()) << c.name;
  }
}

TEST_F(ImageCheckTest, ReadsBesideOtherReadersButNotBesideARun) {
  std::unique_ptr<File> reader = RealFileSystem().OpenShared(rom);
  EXPECT_NO_THROW(Check());
  EXPECT_THROW(RealFileSystem().OpenReadWrite(rom), Exception);  // A run is refused meanwhile.
  // Closes the shared handle first; while it is open, opening for writing throws, as the line
  // above shows.
  reader.reset();
  // Held until the test ends, so the check below meets a file that is in use.
  std::unique_ptr<File> run = RealFileSystem().OpenReadWrite(rom);
  try {
    Check();
    ADD_FAILURE() << "read while a run holds the file";
  } catch (const Exception& error) {
    EXPECT_EQ(error.what(), test::WithReason(error.what(), "Cannot open file " + rom,
                                             "it is being patched by another program"));
  }
}

TEST(KnownImages, ListLinesAreSha1SizeAndDescription) {
  const std::string sha1(40, 'a');
  // Covers the loose spots of the format: blanks before a comment, a blank line, a tab as
  // separator, a carriage return at the end and a last line without a newline. Trailing white
  // space is dropped, but the two blanks inside "Some  image" stay.
  const std::vector<KnownImage> images =
      ParseKnownImages("  # a comment\n" + sha1 + " 42  Some  image \r\n\n" + sha1 + "\t7 x");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].size, 42u);
  EXPECT_EQ(images[0].description, "Some  image");
  EXPECT_EQ(images[1].description, "x");
  // The SHA-1 is the same in both entries, so the size decides: 7 finds the second one, and 8
  // finds none.
  EXPECT_EQ(DescribeImage(images, sha1, 7), "x");
  EXPECT_EQ(DescribeImage(images, sha1, 8), std::nullopt);
  // In turn: no description, a SHA-1 of 39 digits, a size with a letter in it, and a SHA-1 in
  // upper case.
  for (const std::string& bad : {sha1 + " 42", sha1.substr(1) + " 42 d", sha1 + " 4x2 d",
                                std::string(40, 'A') + " 1 d"}) {
    EXPECT_THROW(ParseKnownImages(bad), Exception) << bad;
  }
  EXPECT_TRUE(ParseKnownImages("").empty());
}

TEST(KnownImages, ACrc32AfterTheSizeIsReadWhereGiven) {
  const std::string sha1(40, 'b');
  struct Case {
    std::string line;
    std::optional<std::uint32_t> crc32;
    std::string description;
  };
  // The CRC-32 is accepted in either letter case, unlike the SHA-1, and a tab may follow it.
  const Case cases[] = {
      {sha1 + " 42 363BDAA5 Clean image", 0x363BDAA5u, "Clean image"},
      {sha1 + " 42 b2c9cf24\tAll fixes", 0xB2C9CF24u, "All fixes"},
      {sha1 + " 42 Clean image", std::nullopt, "Clean image"},
      // Not 8 hex digits, or nothing after them: part of the description.
      {sha1 + " 42 363BDAA Clean", std::nullopt, "363BDAA Clean"},
      {sha1 + " 42 363BDAAX Clean", std::nullopt, "363BDAAX Clean"},
      {sha1 + " 42 363BDAA5", std::nullopt, "363BDAA5"},
  };
  for (const Case& c : cases) {
    const std::vector<KnownImage> images = ParseKnownImages(c.line);
    ASSERT_EQ(images.size(), 1u) << c.line;
    EXPECT_EQ(images[0].crc32, c.crc32) << c.line;
    EXPECT_EQ(images[0].description, c.description) << c.line;
  }
}

TEST(KnownImages, SizeAndCrc32TellAnImageBeforeAnySha1) {
  const std::string sha1(40, 'c');
  // Two entries share size 100, so a match must look past the first: 0x5678 is found only in the
  // second.
  const std::vector<KnownImage> known = {{sha1, 100, "with crc", 0x1234u},
                                         {sha1, 100, "another at that size", 0x5678u},
                                         {sha1, 200, "without crc", std::nullopt}};
  struct Case {
    std::uint64_t size;
    std::uint32_t crc32;
    QuickMatch match;
    bool crcAsked;
  };
  const Case cases[] = {
      {100, 0x1234u, QuickMatch::Known, true},  // Listed size and CRC-32.
      {100, 0x5678u, QuickMatch::Known, true},
      {100, 0x9999u, QuickMatch::Unknown, true},     // A listed size, other content.
      {300, 0x1234u, QuickMatch::Unknown, false},    // A size no line has: nothing read.
      {200, 0x1234u, QuickMatch::NeedsSha1, false},  // Only the SHA-1 can tell.
  };
  for (const Case& c : cases) {
    // The CRC-32 is passed as a function so that it is worked out only if the size makes it
    // useful. The flag records whether the function was called.
    bool asked = false;
    const QuickMatch match = MatchImageQuickly(known, c.size, [&] {
      asked = true;
      return c.crc32;
    });
    EXPECT_EQ(match, c.match) << c.size << " " << c.crc32;
    EXPECT_EQ(asked, c.crcAsked) << c.size << " " << c.crc32;
  }
}

TEST(KnownImages, TheBuiltInListGivesEveryImageItsCrc32) {
  const std::vector<KnownImage>& known = BuiltinKnownImages();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(known.empty());
  // A line without a CRC-32 would force the slower SHA-1, as size 200 does in the test above.
  for (const KnownImage& image : known) EXPECT_TRUE(image.crc32.has_value()) << image.description;
}

}  // namespace
}  // namespace quillane::cli
