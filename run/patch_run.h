// The patch run behind the "Patch!" button, shared by every front end: each
// hands it what to do and the dialogs that show how it went.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "patcher/layout.h"
#include "patcher/patch_source.h"
#include "patcher/patch_status.h"
#include "platform/file.h"

namespace quillane {

/// What the run has read of the image once it holds it open, before it
/// writes anything.
struct TImageRead {
  const std::string& Path;              ///< As the run names it.
  File& Image;                          ///< The run's own handle, for what is past Start.
  std::span<const std::uint8_t> Start;  ///< As far as patches reach (ReadPatchReach).
  std::uint64_t Size = 0;
  Layout ImageLayout = Layout::CopierHeader;  ///< As the run patches it.
  const PatchSet& Set;                        ///< The patches the run applies from.
  /// How much of each of the set's patches stands in Start at ImageLayout,
  /// in the set's order (FindLayout).
  std::span<const PatchStatus> Statuses;
};

/// An answer to the confirmation question.
enum class TAnswer { Yes, No, Cancel };

/// What a front end asks the run to do.
struct TRunRequest {
  std::string RomName;            ///< The image's path, used exactly as given.
  std::vector<std::string> Keys;  ///< The patches to apply, in this order.
  /// Empty: patch RomName in place. Otherwise patch a copy of RomName into
  /// this file, leaving RomName untouched; no backup question is asked.
  std::string OutputName;
  /// The answer to the backup question when the front end has it already;
  /// unset, the run asks it through its dialogs.
  std::optional<TAnswer> Backup;
};

/// The modal dialogs a front end shows for the run.
class RunDialogs {
 public:
  virtual ~RunDialogs() = default;
  /// No icon, the application title (design::kAppTitle) as caption, one "OK".
  virtual void ShowInformation(const std::string& text) = 0;
  /// Question icon, caption "Confirm", "&Yes" (the default), "&No", "Cancel".
  /// The run asks once it has opened and examined the image, which it
  /// holds open, exclusively, while the question waits.
  virtual TAnswer Confirm(const std::string& question) = 0;
  /// Error icon, caption "Error", one "OK".
  virtual void ShowError(const std::string& text) = 0;
  /// The image named is not there ("Rom file does not exist!"): shown as
  /// information, unless a front end that tells errors apart from the rest
  /// shows it as the error it ends the run with.
  virtual void ShowRomMissing(const std::string& text) { ShowInformation(text); }
  /// Shown the image as the run read it, once it is open, found to be one
  /// the run can patch, and before the backup question and anything is
  /// written: a front end may tell the user more about it. An exception
  /// thrown here ends the run as a failure.
  virtual void ExamineImage(const TImageRead& /*image*/) {}
  /// Told, before the success message, that the image had no copier header.
  virtual void NoteHeaderless() {}
  /// Told, before the success message, that the backup `backupPath` was
  /// kept because it already holds the image before any patch.
  virtual void NoteBackupKept(const std::string& /*backupPath*/) {}
  /// Told, before anything is written, that the run removed `paths`:
  /// temporary copies that an earlier run, killed or cut off by a power
  /// failure, left beside the files this one writes.
  virtual void NoteLeftoversRemoved(const std::vector<std::string>& /*paths*/) {}
};

/// How a run ended.
enum class TRunResult { Patched, RomMissing, Cancelled, Failed };

inline constexpr const char* kRomMissingText = "Rom file does not exist!";
inline constexpr const char* kBackupQuestion = "Do you want to save a backup?";
inline constexpr const char* kPatchedSuffix = " patched succesfully";
inline constexpr const char* kUnsuccessfulPrefix = "Patch unsuccessful: ";

/// True when the request's image is an existing file; otherwise shows
/// "Rom file does not exist!" (ShowRomMissing) and gives false.
bool RomFileExists(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files);

/// Refuses an OutputName that would take the place of RomName itself or of
/// its backup (RomName + ".BAK"), however either is written: by the name,
/// "." and ".." taken out, and for a file that exists by its identity, so
/// another spelling, a hard link or a symbolic link is the same file. Throws "<output> is <rom>
/// itself; write the patched copy to another file" or "<output> is <rom>'s backup; write the
/// patched copy to another file".
void CheckOutputIsAnotherFile(const TRunRequest& request, FileSystem& files);

/// The whole run: check the image is there, open and read it, refuse what
/// it can't patch (an archive or picture, a file too small, keys that
/// would leave a patch standing in it only in part), ask about the backup
/// unless the request answers it, patch, push the result to the disk,
/// report. Every outcome is shown through `dialogs`; the result tells
/// which it was.
TRunResult RunPatch(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
                    const PatchSource& patches);

/// The same run with the patches already read into `set`, which must hold
/// BuiltinPatchKeys(): for a caller that runs many times with one set.
TRunResult RunPatch(const TRunRequest& request, RunDialogs& dialogs, FileSystem& files,
                    const PatchSet& set);

/// The run on the real files with the built-in patches.
TRunResult RunPatch(const TRunRequest& request, RunDialogs& dialogs);

}  // namespace quillane
