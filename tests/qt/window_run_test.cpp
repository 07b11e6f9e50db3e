// Whole patch runs started from the window on real image files, the
// dialogs answered through the window's seam. What each run writes is
// compared with the same patches applied by a patcher directly.
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "patcher/layout.h"
#include "patcher/patcher.h"
#include "tests/qt/form_fixture.h"
#include "tests/test_util.h"

using namespace quillane;
using namespace quillane::test;

namespace {

constexpr int kHeaderless = 0x300000;         // 3 MiB, a whole number of 32 KiB banks.
constexpr int kHeadered = kHeaderless + 512;  // With a copier's header.

// The order counts: it is the one in which the specific mode is expected to apply the fixes. The
// box chbCyan goes with the key "cayenne".
const QStringList kAllFixes = {"cayenne", "equip", "evade", "ripple", "vanish"};

/// The built-in patches, noting every key asked for; `missing` is not found.
class RecordingPatches : public PatchSource {
 public:
  explicit RecordingPatches(std::string missing = "") : missing_(std::move(missing)) {}
  std::vector<std::uint8_t> Load(const std::string& name) const override {
    // Noted before the check below, so a key that is not found is listed too.
    loaded << QString::fromStdString(name);
    if (name == missing_) throw Exception("Resource " + name + " not found");
    return BuiltinPatches().Load(name);
  }
  // Mutable because Load is const in the interface, yet has to note its calls.
  mutable QStringList loaded;

 private:
  std::string missing_;
};

/// `image` with the patches of `keys` applied in order by a patcher of its own.
Bytes PatchedDirectly(const Bytes& image, const QStringList& keys) {
  TempDir dir;
  const std::string path = dir.File("expected.smc");
  WriteAll(path, image);
  {
    // The images here have sizes that tell their layout.
    const std::int64_t shift = OffsetShift(LayoutBySize(image.size()).value());
    std::vector<std::string> stdKeys;
    for (const QString& key : keys) stdKeys.push_back(key.toStdString());
    test::ApplyPatches(path, stdKeys, BuiltinPatches(), shift);
  }
  return ReadAll(path);
}

/// Makes a folder the working directory while it lives.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    // Runs after previous_ has been stored. If the change throws, the destructor doesn't run, and
    // there is nothing to restore.
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    // The overload with an error code doesn't throw on a failed change, which would end the
    // program if it came from a destructor.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

/// What the window shows of its mode and fixes.
QStringList ModeAndMarks(const FormFixture& f) {
  // Names are added in a fixed order, so two lists are equal exactly when the same buttons are
  // checked and the group is enabled or disabled alike.
  QStringList state;
  for (const char* name : {"rdbAll", "rdbNoFixes", "rdbSpecific", "chbCyan", "chbEquip", "chbEvade",
                           "chbRipple", "chbVanish"}) {
    if (f.Button(name)->isChecked()) state << name;
  }
  if (f.Get("grpSpecific")->isEnabled()) state << "grpSpecific enabled";
  return state;
}

}  // namespace

// The tests run the window on files in a folder of their own, then look at three things: the
// dialogs shown, in order, the bytes on disk, and the names left in the folder. Expected images
// come from PatchedDirectly, which doesn't go through the window.
class WindowRunTest : public QObject {
  Q_OBJECT

 private slots:
  void eachModePatchesItsWay_data();
  void eachModePatchesItsWay();
  void noMakesNoBackupAndLeavesAnOldOne();
  void cancelTouchesNothing();
  void aTargetThatIsNoFileShowsOnlyItsMessage_data();
  void aTargetThatIsNoFileShowsOnlyItsMessage();
  void theDefaultPathIsInTheWorkingDirectory();
  void aFailureIsShownAsAnError();
  void aSecondRunWithABackupKeepsTheCleanOne();
  void whatTheRunCantPatchIsRefusedBeforeTheQuestion();
};

// A row holds the buttons to click in a fresh window, the patches the image should then have, in
// order, and the size of the image.
void WindowRunTest::eachModePatchesItsWay_data() {
  QTest::addColumn<QStringList>("clicks");
  QTest::addColumn<QStringList>("keys");
  QTest::addColumn<int>("size");

  QTest::newRow("all") << QStringList{} << QStringList{"main", "all"} << kHeadered;
  // Clearing the Equip box must not leak into the "all" mode chosen after it.
  QTest::newRow("all, after a visit to specific")
      << QStringList{"rdbSpecific", "chbEquip", "rdbAll"} << QStringList{"main", "all"}
      << kHeadered;
  QTest::newRow("no fixes") << QStringList{"rdbNoFixes"} << QStringList{"main"} << kHeadered;
  QTest::newRow("no fixes, headerless image")
      << QStringList{"rdbNoFixes"} << QStringList{"main"} << kHeaderless;
  // No box is clicked: the specific mode starts with all five ticked.
  QTest::newRow("specific, all five") << QStringList{"rdbSpecific"} << kAllFixes << kHeadered;
  // A click clears a ticked box, so of the five fixes cayenne and ripple drop out and three
  // remain.
  QTest::newRow("specific, three") << QStringList{"rdbSpecific", "chbCyan", "chbRipple"}
                                   << QStringList{"equip", "evade", "vanish"} << kHeadered;
  // The parentheses build one list of six names first; without them each further name would go to
  // the row as a column of its own. With no fix left the run is still expected to ask, back up and
  // report success.
  QTest::newRow("specific, none") << (QStringList{"rdbSpecific"} << "chbCyan"
                                                                 << "chbEquip"
                                                                 << "chbEvade"
                                                                 << "chbRipple"
                                                                 << "chbVanish")
                                  << QStringList{} << kHeadered;
}

void WindowRunTest::eachModePatchesItsWay() {
  QFETCH(QStringList, clicks);
  QFETCH(QStringList, keys);
  QFETCH(int, size);
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  const Bytes original = Pattern(static_cast<std::size_t>(size));
  WriteAll(rom, original);

  // Declared before the fixture, so it is destroyed after the window that loads from it.
  RecordingPatches patches;
  FormFixture f(patches);
  QVERIFY(f.shownAndActive);
  for (const QString& name : clicks) f.Click(qPrintable(name));
  f.TypePath(QString::fromStdString(rom));
  // Taken after the clicks, so that the comparison at the end shows only what the run itself did.
  const QStringList before = ModeAndMarks(f);
  f.Click("btnPatch");

  QCOMPARE(f.Shown(),
           (QStringList{"confirm: Do you want to save a backup?",
                        "information: " + QString::fromStdString(rom) + " patched succesfully"}));
  // The whole set is read once, whatever the mode; the image shows which
  // patches were applied, in which order.
  QCOMPARE(patches.loaded, (QStringList{"main", "all", "cayenne", "equip", "evade", "ripple",
                                        "vanish"}));
  QVERIFY(ReadAll(rom) == PatchedDirectly(original, keys));
  QVERIFY(ReadAll(rom + ".BAK") == original);
  QCOMPARE(dir.Names(), (std::vector<std::string>{"rom.smc", "rom.smc.BAK"}));
  // A run changes nothing in the window.
  QCOMPARE(ModeAndMarks(f), before);
  QCOMPARE(f.Get<QLineEdit>("txbRomName")->text(), QString::fromStdString(rom));
}

void WindowRunTest::noMakesNoBackupAndLeavesAnOldOne() {
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  const Bytes original = Pattern(kHeadered);
  // Its size differs from the image's 3,146,240 bytes, so a backup written over it could not pass
  // for it.
  const Bytes oldBackup = Pattern(1000, 7);
  WriteAll(rom, original);
  WriteAll(rom + ".BAK", oldBackup);

  FormFixture f;
  f.dialogs.answer = TAnswer::No;
  f.TypePath(QString::fromStdString(rom));
  f.Click("btnPatch");
  // The question and the message of success; No skips the backup, not the run.
  QCOMPARE(f.Shown().size(), 2);
  QVERIFY(ReadAll(rom) == PatchedDirectly(original, {"main", "all"}));
  QVERIFY(ReadAll(rom + ".BAK") == oldBackup);
}

void WindowRunTest::cancelTouchesNothing() {
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  const Bytes original = Pattern(kHeadered);
  WriteAll(rom, original);

  RecordingPatches patches;
  FormFixture f(patches);
  f.dialogs.answer = TAnswer::Cancel;
  f.TypePath(QString::fromStdString(rom));
  f.Click("btnPatch");
  QCOMPARE(f.Shown(), QStringList{"confirm: Do you want to save a backup?"});
  // The image was read before the question; nothing is written or created.
  QVERIFY(ReadAll(rom) == original);
  QCOMPARE(dir.Names(), std::vector<std::string>{"rom.smc"});
}

void WindowRunTest::aTargetThatIsNoFileShowsOnlyItsMessage_data() {
  QTest::addColumn<QString>("name");  // Inside the test's folder; "" is the folder itself.
  QTest::addColumn<bool>("emptyPath");
  QTest::newRow("missing file") << "missing.smc" << false;
  // With an empty name the path typed is the folder's own, which exists but is not a file.
  QTest::newRow("folder") << "" << false;
  QTest::newRow("empty path") << "" << true;
}

void WindowRunTest::aTargetThatIsNoFileShowsOnlyItsMessage() {
  QFETCH(QString, name);
  QFETCH(bool, emptyPath);
  TempDir dir;
  // A neighbour that must stay the only entry: a run that created the missing file or a backup
  // would add a name.
  WriteAll(dir.File("other.smc"), Pattern(100));

  RecordingPatches patches;
  FormFixture f(patches);
  f.TypePath(emptyPath ? QString() : QString::fromStdString(dir.File(name.toStdString())));
  f.Click("btnPatch");
  QCOMPARE(f.Shown(), QStringList{"information: Rom file does not exist!"});
  // The target is checked before the patches are read, and no question is asked either.
  QVERIFY(patches.loaded.isEmpty());
  QCOMPARE(dir.Names(), std::vector<std::string>{"other.smc"});
}

void WindowRunTest::theDefaultPathIsInTheWorkingDirectory() {
  TempDir dir;
  // Declared after `dir`, so it is destroyed first and the process has left the folder by the time
  // `dir` goes.
  WorkingDirectory inside(dir.path());
  const Bytes original = Pattern(kHeadered);
  WriteAll("ff6.smc", original);
  FormFixture f;
  f.Click("btnPatch");  // Nothing typed: "ff6.smc", all fixes, backup Yes.
  // value(1) gives an empty string when there is no second message, so the comparison fails where
  // an index would be out of range.
  QCOMPARE(f.Shown().value(1), QStringLiteral("information: ff6.smc patched succesfully"));
  // The full path shows that the relative name was resolved in this folder.
  QVERIFY(ReadAll(dir.File("ff6.smc")) == PatchedDirectly(original, {"main", "all"}));
  QVERIFY(ReadAll(dir.File("ff6.smc.BAK")) == original);
}

void WindowRunTest::aFailureIsShownAsAnError() {
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  const Bytes original = Pattern(kHeadered);
  WriteAll(rom, original);

  RecordingPatches patches("all");
  FormFixture f(patches);
  f.TypePath(QString::fromStdString(rom));
  f.Click("btnPatch");
  // The window puts "Patch unsuccessful: " before the text of the exception thrown by
  // RecordingPatches. The question still comes first.
  QCOMPARE(f.Shown(), (QStringList{"confirm: Do you want to save a backup?",
                                         "error: Patch unsuccessful: Resource all not found"}));
  QVERIFY(ReadAll(rom) == PatchedDirectly(original, {"main"}));  // Nothing is undone.
  QCOMPARE(f.Get<QLineEdit>("txbRomName")->text(), QString::fromStdString(rom));
}

void WindowRunTest::aSecondRunWithABackupKeepsTheCleanOne() {
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  const Bytes original = Pattern(kHeadered);
  WriteAll(rom, original);

  FormFixture f;  // Both questions answered Yes.
  f.TypePath(QString::fromStdString(rom));
  f.Click("rdbNoFixes");
  f.Click("btnPatch");
  // The second run starts from the image the first one translated; the path stays typed and all
  // five boxes are ticked.
  f.Click("rdbSpecific");
  f.Click("btnPatch");
  const QString patched = "information: " + QString::fromStdString(rom) + " patched succesfully";
  QCOMPARE(f.Shown(), (QStringList{"confirm: Do you want to save a backup?", patched,
                                         "confirm: Do you want to save a backup?", patched}));
  QVERIFY(ReadAll(rom + ".BAK") == original);  // Not the translated image.
  // The runs add up: "main" from the first, then the five fixes from the second, as if applied in
  // one go.
  QVERIFY(ReadAll(rom) == PatchedDirectly(original, QStringList{"main"} + kAllFixes));
}

void WindowRunTest::whatTheRunCantPatchIsRefusedBeforeTheQuestion() {
  TempDir dir;
  const std::string rom = dir.File("rom.smc");
  const Bytes original = Pattern(kHeadered);
  WriteAll(rom, original);
  const QString name = QString::fromStdString(rom);

  // The Equip fix alone, then the translation alone over it.
  FormFixture f;  // Every question answered Yes.
  f.TypePath(name);
  f.Click("rdbSpecific");
  // Four of the five ticked boxes are cleared, which leaves Equip alone.
  for (const char* box : {"chbCyan", "chbEvade", "chbRipple", "chbVanish"}) f.Click(box);
  f.Click("btnPatch");
  const Bytes equip = PatchedDirectly(original, {"equip"});
  QVERIFY(ReadAll(rom) == equip);
  f.Click("rdbNoFixes");
  f.Click("btnPatch");
  // The first two entries belong to the Equip run. What follows is a single error, with no
  // question before it.
  QCOMPARE(f.Shown().mid(2),
           QStringList{"error: Patch unsuccessful: " + name +
                       " holds the Equip fix, which this mode would break: patch the clean image, "
                       "e.g. " + name + ".BAK, or choose a mode that applies it"});
  QVERIFY(ReadAll(rom) == equip);
  // Still the backup of the first run, which is why the message can point to it.
  QVERIFY(ReadAll(rom + ".BAK") == original);

  // An archive: refused with nothing asked or written.
  Bytes gzip = original;
  // Only the first three bytes change and the size stays that of a valid image, so the refusal has
  // to come from the content.
  gzip[0] = 0x1F, gzip[1] = 0x8B, gzip[2] = 0x08;
  WriteAll(rom, gzip);
  // Without the old backup, the list of names at the end shows that this run made none.
  std::filesystem::remove(rom + ".BAK");
  f.dialogs.shown.clear();
  // The path and the mode without fixes are still set from the run before.
  f.Click("btnPatch");
  QCOMPARE(f.Shown(), QStringList{"error: Patch unsuccessful: " + name +
                                        " is a gzip archive, not a ROM image: unpack it first"});
  QVERIFY(ReadAll(rom) == gzip);
  QCOMPARE(dir.Names(), std::vector<std::string>{"rom.smc"});
}

QTEST_MAIN(WindowRunTest)
#include "window_run_test.moc"
