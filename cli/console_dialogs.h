// The patch run's dialogs on a terminal.
#pragma once

#include <iosfwd>
#include <optional>
#include <vector>

#include "patchset/known_images.h"
#include "run/patch_run.h"

namespace quillane::cli {

/// What follows the question on the terminal: the answers, Yes first.
inline constexpr const char* kAnswerChoices = " [Y/n/c] ";
inline constexpr const char* kHeaderlessNote = "No copier header: patched 512 bytes lower.";
inline constexpr const char* kBackupKeptSuffix = ": it holds the image before any patch.";
/// What follows a cancel at the question, as an error line.
inline constexpr const char* kCancelledText = "cancelled: nothing was changed";

/// The line that says which unfinished copies of an earlier run were
/// removed: "Removed <path>, a copy an earlier run left unfinished." for
/// one, "Removed <n> copies earlier runs left unfinished: <path>, ..." for
/// more.
std::string LeftoversRemovedLine(const std::vector<std::string>& paths);

/// Writes `text` to `err` as one error line, the program's name first, as
/// a terminal's commands do: "quillane-cli: <text>".
void ErrorLine(std::ostream& err, const std::string& text);

/// Information goes to `out`, errors to `err`, each as one line, and so
/// does the question, asked on the terminal (standard error) and answered
/// at `in`. A missing ROM, which the window shows as information, is the
/// error the run ends with here (ShowRomMissing). Before an image none of
/// `known` names is patched, a note says so on `err`.
class ConsoleDialogs : public RunDialogs {
 public:
  ConsoleDialogs(std::istream& in, std::ostream& out, std::ostream& err,
                 std::vector<KnownImage> known = {})
      : in_(in), out_(out), err_(err), known_(std::move(known)) {}

  void ShowInformation(const std::string& text) override;
  TAnswer Confirm(const std::string& question) override;
  void ShowError(const std::string& text) override;
  void ShowRomMissing(const std::string& text) override;
  void ExamineImage(const TImageRead& image) override;
  void NoteHeaderless() override;
  void NoteBackupKept(const std::string& backupPath) override;
  void NoteLeftoversRemoved(const std::vector<std::string>& paths) override;

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  std::vector<KnownImage> known_;
};

}  // namespace quillane::cli
