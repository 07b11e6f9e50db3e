#include "run/patch_run.h"

#include <functional>
#include <memory>

#include "patcher/backup.h"
#include "patcher/broken_patches.h"
#include "patcher/clean_backup.h"
#include "patcher/file_format.h"
#include "patcher/leftovers.h"
#include "patcher/patch_set.h"
#include "patcher/patcher.h"
#include "patchset/builtin_patches.h"
#include "platform/path_spelling.h"

namespace quillane {
namespace {

/// Applies the request's patches in order, then writes the stretches the
/// growth makes that no record writes; `beforeEach` is called before each
/// patch (a copy being made gives itself up there on an interrupt).
void ApplyAll(
    TPatcher& patcher, const TRunRequest& request,
    const std::function<void()>& beforeEach = [] {}) {
  for (const std::string& key : request.Keys) {
    beforeEach();
    patcher.ApplyPatch(key);
  }
  patcher.WriteGrowthGaps(request.Keys);
}

/// Backs the open image up to RomName + ".BAK", unless that file already
/// holds the image before any patch while this one holds some: then it is
/// what the user wants back, and it stays.
void BackUp(const TRunRequest& request, File& image, Layout layout, RunDialogs& dialogs,
            FileSystem& files, const PatchSet& set) {
  const std::string backup = request.RomName + ".BAK";
  if (BackupIsUnpatchedOriginal(files, image, layout, backup, set)) {
    dialogs.NoteBackupKept(backup);
    return;
  }
  BackupFile(files, image, backup);
}

/// The name a patch goes by in messages; a fix's is its box's caption.
std::string PatchName(const std::string& key) {
  if (key == "main") return "the translation";
  if (key == "all") return "all the fixes";
  for (std::size_t n = 0; n < kFixKeys.size(); ++n) {
    if (kFixKeys[n] == key) return "the " + std::string(kFixNames[n]);
  }
  return "the patch " + key;
}

/// Refuses a run that would leave a patch standing in the image only in
/// part: it names the patches, and the way to a working image (the
/// backup, when it holds the image before any patch).
void CheckBreaksNoPatch(const TRunRequest& request, File& image,
                        std::span<const std::uint8_t> start, const LayoutFinding& found,
                        FileSystem& files, const PatchSet& set) {
  const Layout layout = found.layout;
  std::vector<std::string> broken =
      PatchesARunWouldBreak(start, layout, found.statuses, set, request.Keys);
  if (broken.empty()) return;
  // ALL holds the fixes: with a fix named, naming it too says nothing more.
  if (broken.size() > 1) std::erase(broken, std::string("all"));
  std::string names;
  for (std::size_t n = 0; n < broken.size(); ++n) {
    if (n > 0) names += n + 1 == broken.size() ? " and " : ", ";
    names += PatchName(broken[n]);
  }
  const std::string backup = request.RomName + ".BAK";
  const std::string clean = BackupIsUnpatchedOriginal(files, image, layout, backup, set)
                                ? "patch the clean image, e.g. " + backup
                                : "patch a clean image";
  throw Exception(request.RomName + " holds " + names + ", which this mode would break: " + clean +
                  ", or choose a mode that applies " + (broken.size() > 1 ? "them" : "it"));
}

/// Reads the start of the open image at `path` once, refuses what it can't
/// patch, decides its layout by it and shows the front end what was read.
Layout Examine(const TRunRequest& request, const std::string& path, File& image,
               RunDialogs& dialogs, FileSystem& files, const PatchSet& set) {
  const std::uint64_t size = image.Size();
  // Held only until the layout is decided and the image examined: it
  // shows the file as it is, and the run then changes it.
  const std::unique_ptr<HeldBytes> start = ReadPatchReach(image);
  CheckIsNoOtherFormat(path, start->Bytes());
  CheckIsImage(path, size);
  // The image's statuses are asked once, here, and serve what follows.
  const LayoutFinding found = FindLayout(start->Bytes(), size, set);
  CheckBreaksNoPatch(request, image, start->Bytes(), found, files, set);
  dialogs.ExamineImage({path, image, start->Bytes(), size, found.layout, set, found.statuses});
  return found.layout;
}

/// Clears the temporary copies that earlier runs left beside the files of
/// `destinations`, which this run writes and whose image it holds open,
/// and tells the front end. A copy a live run still writes is left alone.
void ClearLeftovers(const std::vector<std::string>& destinations, RunDialogs& dialogs,
                    FileSystem& files) {
  const std::vector<std::string> removed = RemoveLeftoverCopies(files, destinations);
  if (!removed.empty()) dialogs.NoteLeftoversRemoved(removed);
}

/// Patches RomName in place with a patcher that the caller keeps. The image
/// is opened once, exclusively, before anything is read or written, and
/// that one handle serves the examination, the question, the backup, the
/// layout and the patching; the user is asked once the image is known to
/// be one the run can patch, after any note about it.
TRunResult PatchInPlace(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
                        const PatchSet& set, std::unique_ptr<TPatcher>& patcher) {
  std::unique_ptr<File> image = files.OpenReadWrite(request.RomName);
  const Layout layout = Examine(request, request.RomName, *image, dialogs, files, set);
  const TAnswer answer = request.Backup ? *request.Backup : dialogs.Confirm(kBackupQuestion);
  if (answer == TAnswer::Cancel) return TRunResult::Cancelled;
  ClearLeftovers({request.RomName, request.RomName + ".BAK"}, dialogs, files);
  if (answer == TAnswer::Yes) BackUp(request, *image, layout, dialogs, files, set);
  patcher = std::make_unique<TPatcher>(std::move(image), request.RomName, set, OffsetShift(layout));
  ApplyAll(*patcher, request);
  patcher->CommitToDisk();
  if (layout == Layout::NoCopierHeader) dialogs.NoteHeaderless();
  dialogs.ShowInformation(request.RomName + kPatchedSuffix);
  return TRunResult::Patched;
}

/// Patches a copy of RomName made beside OutputName, through the handle
/// that created it, and moves it there only once it is patched and on the
/// disk. RomName is only read, under a shared lock held to the end.
/// OutputName is refused before anything is read or made when it is
/// RomName or its backup, or what is there may not be replaced; a link is
/// written through, the copy made beside the file it ends at. An interrupt
/// before the move gives the copy up, leaving OutputName as it was.
void PatchCopy(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
               const PatchSet& set) {
  CheckOutputIsAnotherFile(request, files);
  const std::string target = files.FileToReplace(request.OutputName);
  std::unique_ptr<File> source = files.OpenShared(request.RomName);
  const Layout layout = Examine(request, request.RomName, *source, dialogs, files, set);
  ClearLeftovers({target}, dialogs, files);
  {
    TemporaryCopy copy(files, *source, target, source->Permissions(), OnInterrupt::Cancel);
    {
      TPatcher patcher(copy.Open(), target, set, OffsetShift(layout));
      ApplyAll(patcher, request, [&] { copy.CancelIfInterrupted(); });
      patcher.CommitToDisk();
    }
    copy.MoveTo(target);
  }  // An interrupt held back while the copy existed ends the run here.
  if (layout == Layout::NoCopierHeader) dialogs.NoteHeaderless();
  dialogs.ShowInformation(request.OutputName + kPatchedSuffix);
}

}  // namespace

namespace {

/// True when `a` and `b` name one file: spelt alike once "." and ".." are
/// taken out, or, when it exists, the same file by its identity.
bool SameFileOrName(FileSystem& files, const std::string& a, const std::string& b) {
  return SameSpelling(a, b) || files.SameFile(a, b);
}

}  // namespace

void CheckOutputIsAnotherFile(const TRunRequest& request, FileSystem& files) {
  const char* const anotherFile = "; write the patched copy to another file";
  if (SameFileOrName(files, request.OutputName, request.RomName)) {
    throw Exception(request.OutputName + " is " + request.RomName + " itself" + anotherFile);
  }
  if (SameFileOrName(files, request.OutputName, request.RomName + ".BAK")) {
    throw Exception(request.OutputName + " is " + request.RomName + "'s backup" + anotherFile);
  }
}

bool RomFileExists(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files) {
  if (files.FileExists(request.RomName)) return true;
  dialogs.ShowRomMissing(kRomMissingText);
  return false;
}

namespace {

/// The run once the image is known to be there, with the set read: the
/// image is opened and examined before the question is asked.
TRunResult RunWithSet(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
                      const PatchSet& set) {
  // The patcher outlives the last message, so the target stays open and
  // locked until the user has read how the run ended.
  std::unique_ptr<TPatcher> patcher;
  try {
    if (!request.OutputName.empty()) {
      PatchCopy(request, dialogs, files, set);
      return TRunResult::Patched;
    }
    return PatchInPlace(request, dialogs, files, set, patcher);
  } catch (const EInvalidFile& error) {
    dialogs.ShowError(error.what());
  } catch (const std::exception& error) {
    dialogs.ShowError(kUnsuccessfulPrefix + std::string(error.what()));
  }
  return TRunResult::Failed;
}

}  // namespace

TRunResult RunPatch(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
                    const PatchSource& patches) {
  if (!RomFileExists(request, dialogs, files)) return TRunResult::RomMissing;
  // Every patch is read once, here: the layout, the examination, the
  // backup rule and the applier all use this one parsed set.
  const PatchSet set(patches, BuiltinPatchKeys());
  return RunWithSet(request, dialogs, files, set);
}

TRunResult RunPatch(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
                    const PatchSet& set) {
  if (!RomFileExists(request, dialogs, files)) return TRunResult::RomMissing;
  return RunWithSet(request, dialogs, files, set);
}

TRunResult RunPatch(const TRunRequest& request, RunDialogs& dialogs) {
  return RunPatch(request, dialogs, RealFileSystem(), BuiltinPatches());
}

}  // namespace quillane
