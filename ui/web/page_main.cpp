// The page's program: the windows' presenter on the page's controls, the
// patch run and the image check on the page's in-memory files, and what
// the page's script (ui/web/page/) calls.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "patchset/known_images.h"
#include "patchset/builtin_patches.h"
#include "platform/memory_files.h"
#include "run/image_report.h"
#include "run/report_text.h"
#include "ui/web/page_controls.h"

using emscripten::val;

// The messages on the page; `Module.page` is the object the page's script
// hands the program when it starts it (page/main.js).
// clang-format off
EM_JS(void, page_message, (const char* kind, const char* caption, const char* text), {
  Module.page.message(UTF8ToString(kind), UTF8ToString(caption), UTF8ToString(text));
});
// clang-format on

namespace quillane::web {
namespace {

/// The largest file the page takes: four copies of it (the chosen file,
/// the one the run patches, its backup and the bytes handed back) must fit
/// the 2 GiB a page's program can have. Images are at most a few MiB.
constexpr std::uint64_t kLargestFile = 256u << 20;

/// A message kept for the page to show when the run's files are written.
struct Message {
  std::string kind, caption, text;
};

/// The run's dialogs on the page. A page can't wait for an answer in the
/// middle of a run, so the page asks the question first and the run is
/// given the answer; while `held` is set, messages are kept for the page.
class PageDialogs : public RunDialogs {
 public:
  void ShowInformation(const std::string& text) override {
    Show("information", std::string(design::kMessages.informationCaption), text);
  }
  TAnswer Confirm(const std::string& /*question*/) override { return answer; }
  void ShowError(const std::string& text) override {
    Show("error", std::string(design::kMessages.errorCaption), text);
  }

  TAnswer answer = TAnswer::Cancel;
  std::vector<Message>* held = nullptr;

 private:
  void Show(const std::string& kind, const std::string& caption, const std::string& text) {
    if (held) {
      held->push_back({kind, caption, text});
    } else {
      page_message(kind.c_str(), caption.c_str(), text.c_str());
    }
  }
};

/// The window and what it works with, made when the page starts the program.
struct Page {
  std::unique_ptr<window::TFormControls> controls = NewPageControls();
  PageDialogs dialogs;
  window::TMainPresenter presenter{*controls, {dialogs, PageFileSystem(), BuiltinPatches()}};
};

Page& ThePage() {
  static Page page;  // The page has one window, as a program has.
  return page;
}

val Text(std::string_view text) { return val(std::string(text)); }

// Answers and results cross to the page's script by name.
const char* AnswerName(TAnswer answer) {
  switch (answer) {
    case TAnswer::Yes: return "Yes";
    case TAnswer::No: return "No";
    case TAnswer::Cancel: return "Cancel";
  }
  return "";
}

TAnswer AnswerNamed(const std::string& name) {
  for (const TAnswer answer : {TAnswer::Yes, TAnswer::No, TAnswer::Cancel}) {
    if (name == AnswerName(answer)) return answer;
  }
  throw std::invalid_argument("no answer named \"" + name + "\"");
}

const char* ResultName(TRunResult result) {
  switch (result) {
    case TRunResult::Patched: return "Patched";
    case TRunResult::RomMissing: return "RomMissing";
    case TRunResult::Cancelled: return "Cancelled";
    case TRunResult::Failed: return "Failed";
  }
  return "";
}

/// What the page shows around the controls: the window's caption, size,
/// frame and font, the messages' captions and buttons, and the texts of
/// what the page asks and says itself.
val Design() {
  const design::Form& designed = design::kForm;
  val form = val::object();
  form.set("name", Text(designed.name));
  form.set("caption", Text(designed.caption));
  form.set("width", designed.width);
  form.set("height", designed.height);
  form.set("border", designed.border);
  form.set("titleBar", designed.titleBar);
  form.set("fontName", Text(designed.fontName));
  form.set("fontHeight", designed.fontHeight);
  const design::Messages& shown = design::kMessages;
  val messages = val::object();
  messages.set("informationCaption", Text(shown.informationCaption));
  messages.set("confirmCaption", Text(shown.confirmCaption));
  messages.set("errorCaption", Text(shown.errorCaption));
  messages.set("ok", Text(shown.okButton));
  // The question's buttons in their order, each with the answer it gives.
  val answers = val::array();
  for (const auto& [caption, answer] : {std::pair{shown.yesButton, TAnswer::Yes},
                                        std::pair{shown.noButton, TAnswer::No},
                                        std::pair{shown.cancelButton, TAnswer::Cancel}}) {
    val button = val::object();
    button.set("caption", Text(caption));
    button.set("answer", val(AnswerName(answer)));
    answers.call<void>("push", button);
  }
  messages.set("answers", answers);
  messages.set("defaultAnswer", val(AnswerName(TAnswer::Yes)));
  messages.set("escapeAnswer", val(AnswerName(TAnswer::Cancel)));
  val result = val::object();
  result.set("form", form);
  result.set("messages", messages);
  result.set("backupQuestion", val(kBackupQuestion));
  result.set("unsuccessfulPrefix", val(kUnsuccessfulPrefix));
  return result;
}

/// Makes the window's controls, then gives the first in tab order the focus
/// (the page then reports it, and its enter handler runs).
void Build() {
  Page& page = ThePage();
  try {
    page.presenter.Build();
  } catch (const std::exception& error) {
    page.dialogs.ShowError(error.what());
    return;
  }
  if (const std::string_view first = page.presenter.FirstFocus(); !first.empty()) {
    page.controls->Focus(first);
  }
}

void Enter(const std::string& name) { ThePage().presenter.ControlEntered(name); }
void Click(const std::string& name) { ThePage().presenter.ControlClicked(name); }
bool Arrow(const std::string& name, bool forward) {
  return ThePage().presenter.ArrowKey(name, forward);
}
/// A file the user gave the page, by the picker or by dropping it.
void ChooseRomFile(const std::string& name) { ThePage().presenter.ChooseRomFile(name); }

/// Why the page can't take a file of `size` bytes; empty when it can.
std::string RefusalOf(const std::string& name, double size) {
  if (size <= static_cast<double>(kLargestFile)) return "";
  return name + " is too large for this page (" + std::to_string(static_cast<std::uint64_t>(size)) +
         " bytes); it takes files of up to " + std::to_string(kLargestFile) + " bytes";
}

void PutFile(const std::string& name, const val& bytes) {
  std::vector<std::uint8_t> data(bytes["length"].as<std::size_t>());
  val(emscripten::typed_memory_view(data.size(), data.data())).call<void>("set", bytes);
  PageFileSystem().Put(name, std::move(data));
}

/// A copy of the file's bytes the page can keep: the view of the program's
/// memory sliced by the engine in one go (a new Uint8Array made from the
/// view would go through the binding's generic path, much slower).
val FileBytes(const std::string& name) {
  const std::vector<std::uint8_t>& data = PageFileSystem().Bytes(name);
  return val(emscripten::typed_memory_view(data.size(), data.data())).call<val>("slice");
}

/// The file's bytes where they lie in the program's memory, for a copy the
/// page takes at once (a download's Blob): the view is good only until the
/// program next runs or its memory grows.
val FileView(const std::string& name) {
  const std::vector<std::uint8_t>& data = PageFileSystem().Bytes(name);
  return val(emscripten::typed_memory_view(data.size(), data.data()));
}

bool HasFile(const std::string& name) { return PageFileSystem().FileExists(name); }
void RemoveFile(const std::string& name) { PageFileSystem().Remove(name); }
void ClearFiles() { PageFileSystem().Clear(); }

bool RomExists() {
  Page& page = ThePage();
  return RomFileExists(page.presenter.ReadRequest(), page.dialogs, PageFileSystem());
}

/// "Patch!" clicked, with `answer` ("Yes", "No" or "Cancel") to the backup
/// question the page asked before: the presenter's run on the in-memory
/// files. Its messages come back for the page to show once the files are
/// written, with how the run ended ("Patched", "RomMissing", "Cancelled"
/// or "Failed").
val Run(const std::string& answer) {
  Page& page = ThePage();
  const TAnswer given = AnswerNamed(answer);  // Before anything changes.
  std::vector<Message> held;
  page.dialogs.answer = given;
  page.dialogs.held = &held;
  page.presenter.ControlClicked("btnPatch");
  page.dialogs.held = nullptr;
  val messages = val::array();
  for (const Message& message : held) {
    val m = val::object();
    m.set("kind", message.kind);
    m.set("caption", message.caption);
    m.set("text", message.text);
    messages.call<void>("push", m);
  }
  const TRunResult result = page.presenter.LastRun().value_or(TRunResult::Failed);
  val out = val::object();
  out.set("result", val(ResultName(result)));
  out.set("messages", messages);
  return out;
}

/// What `quillane-cli --check` says of a file, and its findings in plain words.
val CheckResult(bool ok, const std::string& report, const ImageFindings* findings) {
  val result = val::object();
  result.set("ok", ok);
  result.set("report", report);
  val notes = val::array();
  if (findings) {
    if (findings->identity == ImageIdentity::Unknown) {
      notes.call<void>("push", val(std::string(
          "This is none of the images the patches are made for: they may not fit it.")));
    }
    if (!findings->NoPatchStands()) {
      std::string standing;
      for (const std::string& key : findings->standing) {
        standing += (standing.empty() ? "" : ", ") + key;
      }
      notes.call<void>("push", val("Patches already stand in this image (" + standing +
                                   "): patch the clean image instead."));
    }
  }
  result.set("notes", notes);
  return result;
}

/// The report on the page's file, made a block at a time so that the page
/// draws and answers between blocks; its lines are `quillane-cli --check`'s
/// and its errors those --check shows.
struct PageCheck {
  std::unique_ptr<ImageCheck> check;
  std::string error;  ///< How the check ended early, as --check says it.
};

PageCheck& TheCheck() {
  static PageCheck check;  // One check at a time, as the page runs them.
  return check;
}

/// Begins the report on `name`: the image's start read, its layout decided.
void CheckBegin(const std::string& name) {
  PageCheck& page = TheCheck();
  page = {};
  if (!PageFileSystem().FileExists(name)) {
    page.error = std::string(kRomMissingText) + "\n";
    return;
  }
  try {
    page.check = std::make_unique<ImageCheck>(name, PageFileSystem(), BuiltinPatches(),
                                              BuiltinPatchKeys(), BuiltinKnownImages());
  } catch (const std::exception& error) {
    page.error = std::string(error.what()) + "\n";
  }
}

/// Hashes one more block: the share of the image done, 1 once all is.
double CheckStep() {
  PageCheck& page = TheCheck();
  if (!page.check) return 1;
  try {
    if (page.check->Step()) return 1;
    return static_cast<double>(page.check->Done()) / static_cast<double>(page.check->Total());
  } catch (const std::exception& error) {
    page.check.reset();
    page.error = std::string(error.what()) + "\n";
    return 1;
  }
}

/// The report, once CheckStep has given 1.
val CheckEnd() {
  PageCheck& page = TheCheck();
  const PageCheck ended = std::move(page);
  page = {};
  if (!ended.check) return CheckResult(false, ended.error, nullptr);
  try {
    const ImageReport report = ended.check->Finish();
    return CheckResult(true, FormatReport(report), &report.findings);
  } catch (const std::exception& error) {
    return CheckResult(false, std::string(error.what()) + "\n", nullptr);
  }
}

}  // namespace
}  // namespace quillane::web

EMSCRIPTEN_BINDINGS(quillane_page) {
  using namespace quillane::web;
  emscripten::function("design", &Design);
  emscripten::function("build", &Build);
  emscripten::function("enter", &Enter);
  emscripten::function("click", &Click);
  emscripten::function("arrow", &Arrow);
  emscripten::function("chooseRomFile", &ChooseRomFile);
  emscripten::function("refusalOf", &RefusalOf);
  emscripten::function("putFile", &PutFile);
  emscripten::function("fileBytes", &FileBytes);
  emscripten::function("fileView", &FileView);
  emscripten::function("hasFile", &HasFile);
  emscripten::function("removeFile", &RemoveFile);
  emscripten::function("clearFiles", &ClearFiles);
  emscripten::function("romExists", &RomExists);
  emscripten::function("runPatch", &Run);
  emscripten::function("checkBegin", &CheckBegin);
  emscripten::function("checkStep", &CheckStep);
  emscripten::function("checkEnd", &CheckEnd);
}
