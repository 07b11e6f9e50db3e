// The note the command line prints before it patches an image the patch
// set is not made for: told from what the run itself read, before it
// writes, with the image opened once.
#include "cli/image_note.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/console_dialogs.h"
#include "patchset/builtin_patches.h"
#include "run/image_report.h"
#include "tests/test_util.h"

namespace quillane::cli {
namespace {

using test::Bytes;
using test::kHeaderedSize;

/// The console's dialogs, which also tell how many writes the run had
/// made when it showed them the image.
class WatchedDialogs : public ConsoleDialogs {
 public:
  // `files` is kept by reference and read on a later call, so it must outlive the dialogs; the
  // test declares it first for that reason.
  WatchedDialogs(const test::RecordingFileSystem& files, std::istream& in, std::ostream& out,
                 std::ostream& err, std::vector<KnownImage> known)
      : ConsoleDialogs(in, out, err, std::move(known)), files_(files) {}
  void ExamineImage(const TImageRead& image) override {
    // Sampled before the base class handles the image. Each call adds one entry, so the vector
    // tells both how often the image was shown and how many writes came before each showing.
    writesBefore.push_back(files_.writes.size());
    ConsoleDialogs::ExamineImage(image);
  }
  std::vector<std::size_t> writesBefore;

 private:
  const test::RecordingFileSystem& files_;
};

// The whole expected error output, newline included, since the tests compare it for equality. The
// SHA-1 is of the cartridge alone: a digest that took in the 512-byte copier header would not
// match.
std::string NoteText(const std::string& path, const Bytes& cartridge) {
  return "quillane-cli: note: " + path + " is not an image these patches are made for (SHA-1 " +
         Sha1Text(DigestsOf(cartridge).sha1) + "); 'quillane-cli --check' tells more\n";
}

TEST(ImageNote, IsToldFromTheRunsOwnOpenBeforeAnythingIsWritten) {
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc"), out = dir.File("out.smc");
  const Bytes image = test::Pattern(kHeaderedSize, 5);
  const Bytes cartridge(image.begin() + 512, image.end());
  // A line of the image's own size, without a CRC-32, so only the SHA-1 can tell the two apart. It
  // differs, which makes the image an unknown one.
  const std::vector<KnownImage> other = {
      {std::string(40, '0'), kHeaderedSize, "another", std::nullopt}};
  struct Case {
    const char* name;
    std::string output;
    std::vector<std::string> opened;
  };
  // An empty output patches the image in place, so its one open is read-write. With a separate
  // output the source is opened shared instead.
  const Case cases[] = {{"in place", "", {"read-write " + rom}},
                        {"--output", out, {"shared " + rom}}};
  for (const Case& c : cases) {
    // Both files are reset on each pass: the in-place case leaves the image patched, and a patched
    // image gets no note. Removing an output that doesn't exist is no error.
    test::WriteAll(rom, image);
    std::filesystem::remove(out);
    test::RecordingFileSystem files;
    std::istringstream in;
    std::ostringstream said, err;
    WatchedDialogs dialogs(files, in, said, err, other);
    const TRunRequest state = test::AllFixesRun(rom, TAnswer::No, c.output);
    EXPECT_EQ(RunPatch(state, dialogs, files, BuiltinPatches()), TRunResult::Patched) << c.name;
    EXPECT_EQ(err.str(), NoteText(rom, cartridge)) << c.name;
    // Equal to a single 0: the image was shown exactly once, with no write made yet. A second
    // showing would fail this as surely as an early write.
    EXPECT_EQ(dialogs.writesBefore, std::vector<std::size_t>{0}) << c.name;
    EXPECT_EQ(files.opened, c.opened) << c.name;  // No second open for the note.
  }
}

TEST(ImageNote, IsNotToldOfAKnownImageOrOneAPatchStandsIn) {
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  const Bytes image = test::Pattern(kHeaderedSize, 5);
  const Bytes cartridge(image.begin() + 512, image.end());
  const std::vector<KnownImage> known = {
      {Sha1Text(DigestsOf(cartridge).sha1), kHeaderedSize, "this one", std::nullopt}};
  // With no list there is nothing to hold the image against, so silence is expected rather than a
  // note on every image.
  const std::vector<KnownImage> none;
  const std::vector<KnownImage> other = {
      {std::string(40, '0'), kHeaderedSize, "another", std::nullopt}};
  struct Case {
    const char* name;
    // Held by reference, so each list has to be a named local that outlives the loop; a temporary
    // would dangle.
    const std::vector<KnownImage>& known;
    bool patchedBefore;
  };
  for (const Case& c : {Case{"known", known, false}, Case{"no list", none, false},
                        Case{"patched before", other, true}}) {
    test::WriteAll(rom, image);
    // The list used here doesn't name the image, and the first test shows that such a list alone
    // brings the note. The patch already standing is what keeps it back.
    if (c.patchedBefore) test::ApplyPatches(rom, {"equip"}, BuiltinPatches());
    std::istringstream in;
    std::ostringstream said, err;
    ConsoleDialogs dialogs(in, said, err, c.known);
    // A mode that keeps the Equip fix standing.
    const TRunRequest state = test::AllFixesRun(rom, TAnswer::No);
    EXPECT_EQ(RunPatch(state, dialogs, RealFileSystem(), BuiltinPatches()), TRunResult::Patched);
    EXPECT_EQ(err.str(), "") << c.name;
  }
}

TEST(ImageNote, AListedSizeAndCrc32TellAKnownImageAndAnyOtherIsNamedBySha1) {
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  const Bytes image = test::Pattern(kHeaderedSize, 6);
  const Bytes cartridge(image.begin() + 512, image.end());
  const Digests digests = DigestsOf(cartridge);
  const std::string sha1 = Sha1Text(digests.sha1), otherSha1(40, '0');
  struct Case {
    const char* name;
    std::vector<KnownImage> known;
    bool noted;
  };
  // Flipping the lowest bit with `^ 1` gives a CRC-32 sure to differ. In the second case the SHA-1
  // matches but the CRC-32 doesn't, and the note is told; in the third both digests match but the
  // size is one byte off, so the line doesn't count. In the last case one line has no CRC-32, so
  // the SHA-1 decides and the second line names the image.
  const Case cases[] = {
      // The CRC-32 decides where every line of that size gives one: a line
      // whose SHA-1 is another's still names this image.
      {"size and crc32 listed", {{otherSha1, kHeaderedSize, "this one", digests.crc32}}, false},
      {"crc32 of another image", {{sha1, kHeaderedSize, "another", digests.crc32 ^ 1}}, true},
      {"another size", {{sha1, kHeaderedSize + 1, "another", digests.crc32}}, true},
      {"no crc32, same sha1", {{sha1, kHeaderedSize, "this one", std::nullopt}}, false},
      {"no crc32, another sha1", {{otherSha1, kHeaderedSize, "another", std::nullopt}}, true},
      {"one line of the size lacks its crc32",
       {{otherSha1, kHeaderedSize, "another", digests.crc32 ^ 1},
        {sha1, kHeaderedSize, "this one", std::nullopt}},
       false},
  };
  for (const Case& c : cases) {
    test::WriteAll(rom, image);
    std::istringstream in;
    std::ostringstream said, err;
    ConsoleDialogs dialogs(in, said, err, c.known);
    const TRunRequest state = test::AllFixesRun(rom, TAnswer::No);
    EXPECT_EQ(RunPatch(state, dialogs, RealFileSystem(), BuiltinPatches()), TRunResult::Patched)
        << c.name;
    // The note gives the SHA-1 even where the CRC-32 decided, so one expected text serves every
    // noted case.
    EXPECT_EQ(err.str(), c.noted ? NoteText(rom, cartridge) : "") << c.name;
  }
}

TEST(CartridgeDigests, HashWhatWasReadAndReadOnlyThePartPastIt) {
  test::TempDir dir;
  const std::string rom = dir.File("ff6.smc");
  const Bytes image = test::Pattern(kHeaderedSize, 3);
  test::WriteAll(rom, image);
  std::unique_ptr<File> file = RealFileSystem().OpenShared(rom);
  for (const Layout layout : {Layout::CopierHeader, Layout::NoCopierHeader}) {
    const std::size_t header = layout == Layout::CopierHeader ? 512 : 0;
    // The reference digest, hashed from memory in one go. Every split between held bytes and file
    // below must give the same result.
    const Digests whole = DigestsOf(std::span(image).subspan(header));
    // All read, part read (within the header or past it), none read.
    for (const std::size_t held :
         {image.size(), std::size_t{100000}, std::size_t{300}, std::size_t{0}}) {
      const std::span<const std::uint8_t> start = std::span(image).first(held);
      const Digests both = CartridgeDigests(*file, start, image.size(), layout);
      EXPECT_EQ(both.crc32, whole.crc32) << held;
      EXPECT_EQ(both.sha1, whole.sha1) << held;
      // A digest that wasn't asked for stays zero, so a caller must not take it for a real one.
      const Digests sha1 =
          CartridgeDigests(*file, start, image.size(), layout, DigestKinds::Sha1Only);
      EXPECT_EQ(sha1.sha1, whole.sha1) << held;
      EXPECT_EQ(sha1.crc32, 0u) << held;
      const Digests crc32 =
          CartridgeDigests(*file, start, image.size(), layout, DigestKinds::Crc32Only);
      EXPECT_EQ(crc32.crc32, whole.crc32) << held;
      EXPECT_EQ(crc32.sha1, (std::array<std::uint8_t, 20>{})) << held;
    }
  }
  // A file shorter than the size the run took is a read error, not a digest.
  EXPECT_THROW(CartridgeDigests(*file, {}, image.size() + 1, Layout::CopierHeader), Exception);
}

}  // namespace
}  // namespace quillane::cli
