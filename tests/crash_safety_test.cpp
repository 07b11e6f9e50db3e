// The power cut at every step of a patch run, and what the disk may hold
// then. Each run kind (a mode, an image, and what is kept: nothing, a
// backup, or a copy made with --output) is run once whole, then once more
// for every operation it makes that changes the disk, cut just after that
// operation. For every cut, the disk states the cut allows are enumerated
// when they are few, or sampled with a fixed seed, and each must keep the
// promises below; a state whose image is neither the image before the run
// nor the result is run again with the same command, which must give the
// result byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <unordered_map>

#include "patcher/layout.h"
#include "patcher/patch_set.h"
#include "patcher/patch_status.h"
#include "patcher/written_bytes.h"
#include "patchset/builtin_patches.h"
#include "run/patch_run.h"
#include "tests/crash_file_system.h"
#include "tests/test_util.h"

namespace quillane {
namespace {

using test::Bytes;
using test::CrashFileSystem;
using test::Disk;
using test::FileOn;
using test::PagedBytes;
using test::PowerCut;

constexpr const char* kRom = "ff6.smc";
constexpr const char* kBackup = "ff6.smc.BAK";
/// --output writes into another folder than ROM's, which its own flush
/// must put on the disk.
constexpr const char* kOutput = "patched/out.smc";

/// Every how many operations a cut is checked: 1, every one, unless
/// QUILLANE_CRASH_EVERY asks for fewer (the sanitizer build, which is slow).
std::size_t CheckEvery() {
  const char* text = std::getenv("QUILLANE_CRASH_EVERY");
  return text ? static_cast<std::size_t>(std::max(1, std::atoi(text))) : 1;
}

/// Disk states drawn at random at each cut, and at the success message,
/// besides the extreme and near-extreme ones.
constexpr std::size_t kSampledPerCut = 1;
constexpr std::size_t kSampledAtMessage = 16;

/// How much a kind checks when every cut is: at least so many cuts and
/// disk states, within kProofMargin, so that a change that lets a run go
/// around the crash file system, or checks fewer states, fails.
struct Proof {
  const char* kind;
  std::size_t cuts, states;
};
constexpr double kProofMargin = 0.98;
/// A thinned run checks about 1/N of the cuts; where the N-th operations
/// fall varies the states, so half of that is asserted.
constexpr double kThinnedProofMargin = 0.5;

const Proof kProofs[] = {
#include "tests/crash_safety_counts.inc"
};

/// The counts recorded for the kind named `name`, or none.
std::optional<Proof> ProofOf(const std::string& name) {
  for (const Proof& proof : kProofs) {
    if (name == proof.kind) return proof;
  }
  return std::nullopt;
}

enum class Keep { Nothing, Backup, BackupOverEarlier, Output, OutputOverEarlier };

struct Mode {
  const char* name;
  bool specific, all;
  std::vector<bool> fixes;  ///< cayenne, equip, evade, ripple, vanish
};

const Mode kModes[] = {
    {"All", false, true, {true, true, true, true, true}},
    {"NoFixes", false, false, {true, true, true, true, true}},
    {"EveryFix", true, false, {true, true, true, true, true}},
    {"EquipOnly", true, false, {false, true, false, false, false}},
};

enum class ImageKind { Headered, Headerless, EquipGrown };

struct RunKind {
  Mode mode;
  ImageKind image;
  Keep keep;
  /// The order of the steps that move a copy into place: POSIX's, or Windows'.
  MoveOrder moves = MoveOrder::Posix;
};

std::string Name(const RunKind& kind) {
  const char* images[] = {"Headered", "Headerless", "EquipGrown"};
  const char* keeps[] = {"NoBackup", "Backup", "BackupOverEarlier", "Output", "OutputOverEarlier"};
  return std::string(kind.mode.name) + "_" + images[static_cast<int>(kind.image)] + "_" +
         keeps[static_cast<int>(kind.keep)] + (kind.moves == MoveOrder::Windows ? "_WindowsMoves" : "");
}

void PrintTo(const RunKind& kind, std::ostream* os) {
  *os << Name(kind);
}

TAnswer AnswerFor(const RunKind& kind) {
  return kind.keep == Keep::Backup || kind.keep == Keep::BackupOverEarlier ? TAnswer::Yes
                                                                          : TAnswer::No;
}

/// The patches a run of `kind` applies, in order, told from its mode
/// alone: the fixes checked, or MAIN and with "All available fixes" ALL.
std::vector<std::string> KeysOf(const Mode& mode) {
  std::vector<std::string> keys;
  if (mode.specific) {
    for (std::size_t i = 0; i < kFixKeys.size(); ++i) {
      if (mode.fixes[i]) keys.emplace_back(kFixKeys[i]);
    }
  } else {
    keys.push_back("main");
    if (mode.all) keys.push_back("all");
  }
  return keys;
}

/// The run of `kind`: its mode's keys, into the output when it keeps one.
TRunRequest StateFor(const RunKind& kind) {
  TRunRequest request{kRom, KeysOf(kind.mode), {}, {}};
  if (kind.keep == Keep::Output || kind.keep == Keep::OutputOverEarlier)
    request.OutputName = kOutput;
  return request;
}

/// `image` with the IPS patches `keys` written `shift` bytes from their
/// offsets, read by a reader of their own: the file says "PATCH", then
/// records of a 3-byte offset and a 2-byte size, the size's bytes or, for
/// size 0, a 2-byte count and a byte to repeat, up to "EOF"; a file grows
/// with zeros to where a record writes.
Bytes PatchedByHand(Bytes image, const std::vector<std::string>& keys, std::int64_t shift) {
  for (const std::string& key : keys) {
    const Bytes patch = BuiltinPatches().Load(key);
    auto number = [&](std::size_t at, std::size_t width) {
      std::size_t value = 0;
      for (std::size_t i = 0; i < width; ++i) value = value << 8 | patch.at(at + i);
      return value;
    };
    EXPECT_EQ(Bytes(patch.begin(), patch.begin() + 5), Bytes({'P', 'A', 'T', 'C', 'H'})) << key;
    std::size_t at = 5;
    while (Bytes(patch.begin() + at, patch.begin() + at + 3) != Bytes({'E', 'O', 'F'})) {
      const auto offset = static_cast<std::size_t>(static_cast<std::int64_t>(number(at, 3)) + shift);
      std::size_t size = number(at + 3, 2);
      at += 5;
      Bytes bytes;
      if (size == 0) {
        bytes.assign(number(at, 2), patch.at(at + 2));
        at += 3;
      } else {
        bytes.assign(patch.begin() + at, patch.begin() + at + size);
        at += size;
      }
      if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
      std::copy(bytes.begin(), bytes.end(), image.begin() + offset);
    }
  }
  return image;
}

/// Runs `state` on `disk` to its end; the file system holds the outcome.
std::unique_ptr<CrashFileSystem> RunWhole(const Disk& disk, const TRunRequest& state,
                                          TAnswer answer, MoveOrder moves = MoveOrder::Posix) {
  auto files = std::make_unique<CrashFileSystem>(disk, SIZE_MAX, false);
  files->SetMoveOrder(moves);
  test::ScriptedDialogs dialogs(answer);
  EXPECT_EQ(RunPatch(state, dialogs, *files, BuiltinPatches()), TRunResult::Patched)
      << dialogs.last;
  return files;
}

/// The file `name` on `disk`, or null.
const PagedBytes* On(const Disk& disk, const std::string& name) {
  auto found = disk.find(name);
  return found == disk.end() ? nullptr : &found->second;
}

/// True when `a` and `b` are both absent, or hold the same bytes.
bool Same(const PagedBytes* a, const PagedBytes* b) {
  return a && b ? *a == *b : a == b;
}

std::string Size(const PagedBytes* file) {
  return file ? std::to_string(file->size()) : std::string("no");
}

Bytes ImageOf(ImageKind kind) {
  const Bytes headered = test::Pattern(test::kHeaderedSize, 11);
  Bytes bare(headered.begin() + 512, headered.end());
  if (kind == ImageKind::Headered) return headered;
  if (kind == ImageKind::Headerless) return bare;
  // Grown by "Only specific fixes" with the Equip fix alone: a size that tells nothing.
  TRunRequest equip = StateFor({kModes[3], ImageKind::Headerless, Keep::Nothing});
  Bytes grown = RunWhole(test::DiskOf({{kRom, bare}}), equip, TAnswer::No)->CurrentContent(kRom)->ToBytes();
  EXPECT_EQ(grown.size(), 3258939u);
  return grown;
}

/// Holds the run kind's files before the run and after a whole one, and
/// checks the states a cut leaves against them.
class CrashSafetyTest : public ::testing::TestWithParam<RunKind> {
 protected:
  void SetUp() override {
    kind_ = GetParam();
    state_ = StateFor(kind_);
    answer_ = AnswerFor(kind_);
    std::map<std::string, Bytes> files{{kRom, ImageOf(kind_.image)}};
    if (kind_.keep == Keep::BackupOverEarlier) files[kBackup] = test::Pattern(70000, 5);
    if (kind_.keep == Keep::OutputOverEarlier) files[kOutput] = test::Pattern(50000, 6);
    before_ = test::DiskOf(files);
    original_ = before_.at(kRom);
    std::unique_ptr<CrashFileSystem> whole = RunWhole(before_, state_, answer_, kind_.moves);
    result_ = *whole->CurrentContent(ResultName());
    grownSize_ = result_.size();
    ASSERT_NE(result_, original_) << "the run must change something";
    // What every state must come to, read from the patches by hand.
    const std::int64_t shift = kind_.image == ImageKind::Headered ? 0 : -512;
    ASSERT_TRUE(result_.ToBytes() == PatchedByHand(original_.ToBytes(), KeysOf(kind_.mode), shift))
        << "the uninterrupted run differs from the patches read by hand";
    CrashFileSystem untouched(before_);
    layout_ = DecideLayout(*untouched.OpenShared(kRom), Set());
  }

  bool ToOutput() const { return !state_.OutputName.empty(); }
  bool BacksUp() const { return answer_ == TAnswer::Yes; }
  const char* ResultName() const { return ToOutput() ? kOutput : kRom; }

  /// The promises that hold in any state a cut leaves; `imageTouched`
  /// tells whether the image may already have changed.
  void CheckCutState(const Disk& disk, bool imageTouched, const std::string& where) {
    const PagedBytes* image = On(disk, kRom);
    ASSERT_TRUE(image) << where << ": the image is gone";
    if (BacksUp()) {
      const PagedBytes* backup = On(disk, kBackup);
      if (imageTouched) {
        ASSERT_TRUE(Same(backup, &original_))
            << where << ": the image changed before its backup was whole (" << Size(backup)
            << " bytes)";
      } else {
        ASSERT_TRUE(Same(backup, On(before_, kBackup)) || Same(backup, &original_))
            << where << ": the earlier backup was lost before the new one was whole";
      }
    }
    const PagedBytes* result = On(disk, ResultName());
    if (ToOutput()) {
      ASSERT_TRUE(Same(image, &original_)) << where << ": --output changed ROM";
      ASSERT_TRUE(Same(result, On(before_, kOutput)) || Same(result, &result_))
          << where << ": FILE is neither the earlier FILE nor the whole result";
    }
    if (Same(result, &result_) || (!ToOutput() && Same(image, &original_))) return;
    Disk used = WhatARunUses(disk);
    const std::uint64_t hash = HashOfFiles(used);
    if (AlreadyRunAgain(used, hash)) return;
    ++reruns_;
    CrashFileSystem again(disk, SIZE_MAX, false);
    again.SetMoveOrder(kind_.moves);
    test::ScriptedDialogs dialogs(answer_);
    // The set read once: the cut runs read it as every run does.
    const TRunResult outcome = RunPatch(state_, dialogs, again, Set());
    std::string fault;
    if (outcome != TRunResult::Patched) {
      fault = "running again failed: " + dialogs.last;
    } else if (!Same(again.CurrentContent(ResultName()), &result_)) {
      fault = "running again gave another result";
    } else if (BacksUp() && kind_.image != ImageKind::EquipGrown &&
               !Same(again.CurrentContent(kBackup), &original_)) {
      // A clean image's backup is kept by the re-run; an image patched
      // before the run (grown by Equip) has a backup that is patched too,
      // which a backup asked for again replaces, as any patched backup.
      fault = "a re-run lost the backup";
    }
    if (fault.empty()) {
      ranAgain_[hash].push_back(std::move(used));
    } else {
      RecordFault(disk, where, fault);
    }
  }

  /// The files a re-run reads or leaves: every one but the temporary
  /// copies a cut left, which no run opens again.
  static Disk WhatARunUses(const Disk& disk) {
    Disk used;
    for (const auto& [name, bytes] : disk) {
      if (name.find(".tmp-") == std::string::npos) used.emplace(name, bytes);
    }
    return used;
  }

  /// A hash of the files a re-run uses: their names, sizes and bytes,
  /// each page hashed once however many states share it. A hash that
  /// matches is checked byte for byte.
  std::uint64_t HashOfFiles(const Disk& used) const {
    std::uint64_t hash = 0xcbf29ce484222325u;
    auto mix = [&](std::uint64_t value) {
      hash = (hash ^ value) * 0x100000001b3u;
      hash ^= hash >> 29;
    };
    for (const auto& [name, bytes] : used) {
      mix(std::hash<std::string>()(name));
      mix(bytes.size());
      for (std::size_t i = 0; i < bytes.PageCount(); ++i) mix(HashOfPage(bytes.PageAt(i)));
    }
    return hash;
  }
  std::uint64_t HashOfPage(const PagedBytes::PagePtr& page) const {
    auto [at, made] = pageHashes_.try_emplace(page.get(), page, 0);
    if (made) {
      // The page is kept alive by its entry, so its address names it alone.
      std::uint64_t hash = 0x84222325cbf29ce4u;
      for (std::size_t i = 0; i < PagedBytes::kPageSize; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, page->data() + i, 8);
        hash = (hash ^ word) * 0x9e3779b97f4a7c15u;
        hash ^= hash >> 32;
      }
      at->second.second = hash;
    }
    return at->second.second;
  }

  /// True when a state with the same files `used`, of that HashOfFiles(),
  /// was run again before and gave the result: the same run on the same
  /// files gives it again.
  bool AlreadyRunAgain(const Disk& used, std::uint64_t hash) const {
    auto found = ranAgain_.find(hash);
    if (found == ranAgain_.end()) return false;
    return std::find(found->second.begin(), found->second.end(), used) != found->second.end();
  }

  /// What a state that a re-run did not complete held, and which kind of
  /// fault it shows: the image's layout told wrong by its size (torn or
  /// whole), by the records standing, or not told at all; or something else.
  void RecordFault(const Disk& disk, const std::string& where, const std::string& fault) {
    const PagedBytes image = *FileOn(disk, kRom);
    CrashFileSystem files(disk);
    const Layout decided = DecideLayout(*files.OpenShared(kRom), Set());
    const std::optional<Layout> bySize = LayoutBySize(image.size());
    std::string kind = "something else";
    if (decided != layout_) {
      const bool sizeTorn = image.size() != original_.size() && image.size() != grownSize_;
      kind = bySize && sizeTorn ? "layout told by a torn size"
             : bySize           ? "layout told by a whole size"
             : TellingRecords(image, layout_).empty()
                 ? "layout unknown: the size tells nothing and no record stands"
                 : "layout told wrong by the records standing";
    }
    Fault& entry = faults_[kind];
    if (entry.count++ < 3) {
      // What the file the run patches holds, sector by sector.
      const PagedBytes target = FileOn(disk, ResultName()).value_or(PagedBytes());
      std::size_t asBefore = 0, asResult = 0, neither = 0;
      const Bytes bytes = target.ToBytes(), before = original_.ToBytes(), after = result_.ToBytes();
      for (std::size_t at = 0; at < bytes.size(); at += PagedBytes::kSectorSize) {
        const std::size_t n = std::min(PagedBytes::kSectorSize, bytes.size() - at);
        auto same = [&](const Bytes& other) {
          return at + n <= other.size() && std::equal(bytes.begin() + at, bytes.begin() + at + n,
                                                      other.begin() + at);
        };
        if (same(after)) {
          ++asResult;
        } else if (same(before)) {
          ++asBefore;
        } else {
          ++neither;
        }
      }
      std::string evidence;
      if (decided != layout_) evidence = "; " + Evidence(image, decided) + "; " + Evidence(image, layout_);
      std::string names;
      for (const auto& [name, content] : disk) {
        names += " " + name + " (" + std::to_string(content.size()) + " bytes)";
      }
      entry.examples.push_back(where + ": " + fault + "; " + ResultName() + " " +
                               std::to_string(target.size()) +
                               " bytes (" + std::to_string(original_.size()) + " before, " +
                               std::to_string(grownSize_) + " after), the layout " +
                               LayoutText(decided) + " where the run took " + LayoutText(layout_) +
                               (bySize ? std::string(", the size telling ") + LayoutText(*bySize)
                                       : std::string(", the size telling nothing")) +
                               "; its sectors: " + std::to_string(asResult) + " as the result, " +
                               std::to_string(asBefore) + " as before, " + std::to_string(neither) +
                               " neither" + evidence + "; the disk:" + names);
    }
  }

  /// The built-in patches, read and checked once for every kind.
  static const PatchSet& Set() {
    static const PatchSet set(BuiltinPatches(), BuiltinPatchKeys());
    return set;
  }

  /// The records standing in `image` at `layout` that tell of it: those
  /// that write more than one byte value.
  static std::vector<const PlacedRecord*> TellingRecords(const PagedBytes& image, Layout layout) {
    static const WrittenBytes headered(Set(), OffsetShift(Layout::CopierHeader));
    static const WrittenBytes headerless(Set(), OffsetShift(Layout::NoCopierHeader));
    Bytes bytes = image.ToBytes();
    bytes.resize(std::min<std::size_t>(bytes.size(), kPatchReach));
    std::vector<const PlacedRecord*> telling;
    for (const PlacedRecord* record :
         StandingRecords(bytes, layout == Layout::CopierHeader ? headered : headerless)) {
      if (record->severalValues) telling.push_back(record);
    }
    return telling;
  }

  /// The same, in words: the first few, and how many.
  static std::string Evidence(const PagedBytes& image, Layout layout) {
    const std::vector<const PlacedRecord*> telling = TellingRecords(image, layout);
    std::string text = std::string("standing at ") + LayoutText(layout) + ":";
    for (std::size_t i = 0; i < std::min<std::size_t>(telling.size(), 4); ++i) {
      char line[96];
      std::snprintf(line, sizeof line, " %s 0x%llX-0x%llX", telling[i]->from->key.c_str(),
                    static_cast<unsigned long long>(telling[i]->start),
                    static_cast<unsigned long long>(telling[i]->end));
      text += line;
    }
    return text + " (" + std::to_string(telling.size()) + " records)";
  }

  /// Once success is shown, every state holds the whole result.
  void CheckAtMessage(const CrashFileSystem& files, std::mt19937_64& random) {
    for (const Disk& disk : files.StatesAfterCut(kSampledAtMessage, random)) {
      ++checked_;
      ASSERT_EQ(FileOn(disk, ResultName()), result_) << "at the message: the result is not on the disk";
      if (BacksUp()) {
        ASSERT_EQ(FileOn(disk, kBackup), original_) << "at the message: no whole backup";
      }
      if (ToOutput()) {
        ASSERT_EQ(FileOn(disk, kRom), original_) << "at the message: --output changed ROM";
      }
    }
  }

  /// Checks what a cut just now could leave. States already checked at
  /// the previous operation (nothing unflushed kept, when nothing was
  /// flushed in between) are not checked twice.
  void CheckCut(const CrashFileSystem& files, std::mt19937_64& random) {
    const bool imageTouched = !ToOutput() && files.WritesTo(kRom) > 0;
    const std::string where = "cut after operation " + std::to_string(files.Operations()) + " (" +
                              files.LastOperation() + ")";
    ++cuts_;
    for (const Disk& disk : files.StatesAfterCut(kSampledPerCut, random)) {
      if (disk == lastUnflushed_) continue;
      ++checked_;
      CheckCutState(disk, imageTouched, where);
      if (HasFatalFailure()) return;
    }
    lastUnflushed_ = files.StateKeepingNothingUnflushed();
  }

  /// Runs the kind whole, checking a cut after every operation it makes;
  /// gives how many operations that was.
  std::size_t RunWithEveryCut(std::mt19937_64& random) {
    CrashFileSystem files(before_);
    files.SetMoveOrder(kind_.moves);
    test::ScriptedDialogs dialogs(answer_);
    bool messageShown = false;
    files.SetObserver([&] {
      if (HasFatalFailure() || files.Operations() % CheckEvery() != 0) return;
      CheckCut(files, random);
      if (messageShown) CheckAtMessage(files, random);
    });
    dialogs.onInformation = [&](const std::string& text) {
      if (!text.ends_with(kPatchedSuffix)) return;
      messageShown = true;
      CheckAtMessage(files, random);
    };
    EXPECT_EQ(RunPatch(state_, dialogs, files, BuiltinPatches()), TRunResult::Patched)
        << dialogs.last;
    EXPECT_TRUE(messageShown);
    return files.Operations();
  }

  /// Runs the kind with the power really cut after `cutAfter` operations:
  /// the run stops there, whatever it was doing, and leaves what a cut
  /// seen from outside would.
  void RunCut(std::size_t cutAfter, std::mt19937_64& random) {
    CrashFileSystem files(before_, cutAfter);
    files.SetMoveOrder(kind_.moves);
    test::ScriptedDialogs dialogs(answer_);
    EXPECT_THROW(RunPatch(state_, dialogs, files, BuiltinPatches()), PowerCut);
    EXPECT_EQ(dialogs.last, "") << "a message after the power went";
    lastUnflushed_.clear();
    CheckCut(files, random);
  }

  RunKind kind_;
  TRunRequest state_;
  TAnswer answer_ = TAnswer::No;
  Disk before_;
  PagedBytes original_, result_;
  std::size_t grownSize_ = 0;  ///< The result's size.
  Layout layout_ = Layout::CopierHeader;  ///< The layout a whole run takes.
  Disk lastUnflushed_;
  /// The states run again that gave the result, by HashOfFiles().
  std::unordered_map<std::uint64_t, std::vector<Disk>> ranAgain_;
  /// Every page hashed so far, kept with its hash.
  mutable std::unordered_map<const PagedBytes::Page*, std::pair<PagedBytes::PagePtr, std::uint64_t>>
      pageHashes_;
  struct Fault {
    std::size_t count = 0;
    std::vector<std::string> examples;
  };
  std::map<std::string, Fault> faults_;  ///< By kind.
  std::size_t cuts_ = 0, checked_ = 0, reruns_ = 0;
};

TEST_P(CrashSafetyTest, EveryCutLeavesTheOldFilesOrOnesARunAgainCompletes) {
  std::mt19937_64 random(20261216);
  const std::size_t operations = RunWithEveryCut(random);
  ASSERT_FALSE(HasFailure());
  // The same cuts made for real, spread over the run, from its first operation on.
  for (std::size_t cutAfter = 0; cutAfter < operations; cutAfter += 1 + operations / 8) {
    RunCut(cutAfter, random);
    ASSERT_FALSE(HasFailure());
  }
  std::cout << Name(kind_) << ": " << operations << " operations, " << cuts_ << " cuts, "
            << checked_ << " disk states checked, " << reruns_ << " of them run again"
            << (CheckEvery() > 1 ? " (thinned: a cut after every " + std::to_string(CheckEvery()) +
                                       "th operation, QUILLANE_CRASH_EVERY)"
                                 : "")
            << "\n";
  const std::optional<Proof> proof = ProofOf(Name(kind_));
  ASSERT_TRUE(proof) << "no counts recorded for " << Name(kind_) << " in crash_safety_counts.inc";
  const double scale =
      CheckEvery() > 1 ? kThinnedProofMargin / static_cast<double>(CheckEvery()) : kProofMargin;
  EXPECT_GE(static_cast<double>(cuts_), static_cast<double>(proof->cuts) * scale)
      << "fewer cuts checked than recorded (" << proof->cuts << ")";
  EXPECT_GE(static_cast<double>(checked_), static_cast<double>(proof->states) * scale)
      << "fewer disk states checked than recorded (" << proof->states << ")";
  std::string report;
  for (const auto& [kind, fault] : faults_) {
    report += "\n  " + std::to_string(fault.count) + " states: " + kind;
    for (const std::string& example : fault.examples) report += "\n    " + example;
  }
  EXPECT_TRUE(faults_.empty()) << "states that running again did not complete:" << report;
}

std::vector<RunKind> AllKinds() {
  std::vector<RunKind> kinds;
  for (const Mode& mode : kModes) {
    for (ImageKind image : {ImageKind::Headered, ImageKind::Headerless, ImageKind::EquipGrown}) {
      // The Equip fix alone changes nothing in an image it grew.
      if (image == ImageKind::EquipGrown && std::string(mode.name) == "EquipOnly") continue;
      // The translation alone would write over part of the Equip fix that
      // stands there: that run is refused before it writes anything (the
      // torn-size sweep checks the refusal), so no cut of it can happen.
      if (image == ImageKind::EquipGrown && std::string(mode.name) == "NoFixes") continue;
      for (Keep keep : {Keep::Nothing, Keep::Backup, Keep::BackupOverEarlier, Keep::Output,
                        Keep::OutputOverEarlier}) {
        kinds.push_back({mode, image, keep});
        // Windows' order of a move's steps, where a run moves a copy: the
        // moves are the same in every mode, so the quickest one.
        if (keep != Keep::Nothing && image != ImageKind::EquipGrown &&
            std::string(mode.name) == "EquipOnly") {
          kinds.push_back({mode, image, keep, MoveOrder::Windows});
        }
      }
    }
  }
  return kinds;
}

INSTANTIATE_TEST_SUITE_P(RunKinds, CrashSafetyTest, ::testing::ValuesIn(AllKinds()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
}  // namespace quillane
