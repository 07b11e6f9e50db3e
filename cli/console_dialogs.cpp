/*
 * Carries the patch run's messages and its question over three streams. Notes and information go
 * to out_, while errors, the unknown-image note and the question go to err_, so redirecting the
 * output doesn't hide the prompt. Confirm loops over lines from in_, with ReadAnswer deciding what
 * each one means. Lines end in std::endl, so each shows at once.
 */
#include "cli/console_dialogs.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <string>

#include "cli/image_note.h"

namespace quillane::cli {
namespace {

std::optional<TAnswer> ReadAnswer(std::string line) {
  // Drops whitespace anywhere in the line, including a carriage return at its end, so " Yes\r" is
  // read as "yes".
  std::erase_if(line, [](unsigned char c) { return std::isspace(c); });
  std::transform(line.begin(), line.end(), line.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Enter alone is Yes, the choice the prompt shows as a capital; anything unrecognised gives
  // nullopt, and Confirm asks again.
  if (line.empty() || line == "y" || line == "yes") return TAnswer::Yes;
  if (line == "n" || line == "no") return TAnswer::No;
  if (line == "c" || line == "cancel") return TAnswer::Cancel;
  return std::nullopt;
}

}  // namespace

std::string LeftoversRemovedLine(const std::vector<std::string>& paths) {
  if (paths.size() == 1)
    return "Removed " + paths.front() + ", a copy an earlier run left unfinished.";
  std::string line =
      "Removed " + std::to_string(paths.size()) + " copies earlier runs left unfinished:";
  // Two paths a and b end the line as "unfinished: a, b."
  for (std::size_t i = 0; i < paths.size(); ++i) line += (i == 0 ? " " : ", ") + paths[i];
  return line + ".";
}

void ErrorLine(std::ostream& err, const std::string& text) {
  err << "quillane-cli: " << text << std::endl;
}

void ConsoleDialogs::ShowInformation(const std::string& text) {
  out_ << text << std::endl;
}

void ConsoleDialogs::ShowError(const std::string& text) {
  ErrorLine(err_, text);
}

void ConsoleDialogs::ShowRomMissing(const std::string& text) {
  ErrorLine(err_, text);
}

// Only informs: the note doesn't stop the run or change its result.
void ConsoleDialogs::ExamineImage(const TImageRead& image) {
  if (const std::optional<std::string> note = UnknownImageNote(image, known_)) {
    ErrorLine(err_, *note);
  }
}

void ConsoleDialogs::NoteHeaderless() {
  out_ << kHeaderlessNote << std::endl;
}

void ConsoleDialogs::NoteBackupKept(const std::string& backupPath) {
  out_ << "Kept " << backupPath << kBackupKeptSuffix << std::endl;
}

void ConsoleDialogs::NoteLeftoversRemoved(const std::vector<std::string>& paths) {
  out_ << LeftoversRemovedLine(paths) << std::endl;
}

TAnswer ConsoleDialogs::Confirm(const std::string& question) {
  for (;;) {
    // Flushed by hand, as the prompt has no newline and the answer is typed on the same line.
    err_ << question << kAnswerChoices << std::flush;
    std::string line;
    if (!std::getline(in_, line)) {
      // The end of input (Ctrl-D, or the terminal closed): touch nothing,
      // and end the line the question left open.
      err_ << std::endl;
      ErrorLine(err_, kCancelledText);
      return TAnswer::Cancel;
    }
    const std::optional<TAnswer> answer = ReadAnswer(line);
    // An empty optional equals no answer, so an unrecognised line prints nothing here and goes
    // round again.
    if (answer == TAnswer::Cancel) ErrorLine(err_, kCancelledText);
    if (answer) return *answer;
  }
}

}  // namespace quillane::cli
