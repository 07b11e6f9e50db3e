// The page's program: the window of the design table on the page's
// controls, the patch run and the image check on the page's in-memory
// files, and what the page's script (ui/web/page.js) calls.
#include <emscripten.h>
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <memory>
#include <sstream>

#include "cli/image_check.h"
#include "patchset/known_images.h"
#include "patchset/patchset.h"
#include "platform/memory_files.h"
#include "ui/caption_fit.h"
#include "ui/web/web_form.h"

using emscripten::val;

// The page's side of the controls, the dialogs and the actions; `Module.page`
// is the object page.js hands the program when it starts it.
// clang-format off
EM_JS(void, page_set_enabled, (const char* name, bool enabled), {
  Module.page.setEnabled(UTF8ToString(name), !!enabled);
});
EM_JS(bool, page_enabled, (const char* name), {
  return Module.page.enabled(UTF8ToString(name));
});
EM_JS(void, page_set_checked, (const char* name, bool checked), {
  Module.page.setChecked(UTF8ToString(name), !!checked);
});
EM_JS(bool, page_checked, (const char* name), {
  return Module.page.checked(UTF8ToString(name));
});
EM_JS(void, page_focus, (const char* name), {
  Module.page.focus(UTF8ToString(name));
});
EM_JS(void, page_message, (const char* kind, const char* caption, const char* text), {
  Module.page.message(UTF8ToString(kind), UTF8ToString(caption), UTF8ToString(text));
});
EM_JS(void, page_find_rom, (), { Module.page.findRom(); });
EM_JS(void, page_patch, (), { Module.page.patch(); });
// clang-format on

namespace quillane::web {
namespace {

/// The largest file the page takes: four copies of it (the chosen file,
/// the one the run patches, its backup and the bytes handed back) must fit
/// the 2 GiB a page's program can have. Images are at most a few MiB.
constexpr std::uint64_t kLargestFile = 256u << 20;

class JsControls : public PageControls {
 public:
  void SetEnabled(std::string_view name, bool enabled) override {
    page_set_enabled(std::string(name).c_str(), enabled);
  }
  bool Enabled(std::string_view name) override { return page_enabled(std::string(name).c_str()); }
  void SetChecked(std::string_view name, bool checked) override {
    page_set_checked(std::string(name).c_str(), checked);
  }
  bool Checked(std::string_view name) override { return page_checked(std::string(name).c_str()); }
  std::string Text(std::string_view name) override {
    return val::module_property("page").call<std::string>("text", std::string(name));
  }
  void Focus(std::string_view name) override { page_focus(std::string(name).c_str()); }
};

class JsActions : public PageActions {
 public:
  void FindRom() override { page_find_rom(); }
  void Patch() override { page_patch(); }
  void ShowAbout(std::string_view caption, std::string_view text) override {
    page_message("about", std::string(caption).c_str(), std::string(text).c_str());
  }
};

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
    Show("information", std::string(design::kAppTitle), text);
  }
  TAnswer Confirm(const std::string& /*question*/) override { return answer; }
  void ShowError(const std::string& text) override { Show("error", "Error", text); }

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
  JsControls controls;
  JsActions actions;
  PageDialogs dialogs;
  TWebForm form{controls, actions, dialogs};
};

Page& ThePage() {
  static Page page;  // The page has one window, as a program has.
  return page;
}

const char* KindName(design::Kind kind) {
  switch (kind) {
    case design::Kind::GroupBox: return "GroupBox";
    case design::Kind::CheckBox: return "CheckBox";
    case design::Kind::RadioButton: return "RadioButton";
    case design::Kind::EditBox: return "EditBox";
    case design::Kind::Button: return "Button";
  }
  return "";
}

val Text(std::string_view text) { return val(std::string(text)); }

/// The design table as the page builds itself from it.
val Design() {
  val form = val::object();
  form.set("name", Text(design::kForm.name));
  form.set("caption", Text(design::kForm.caption));
  form.set("width", design::kForm.width);
  form.set("height", design::kForm.height);
  form.set("fontName", Text(design::kForm.fontName));
  form.set("fontHeight", design::kForm.fontHeight);
  val controls = val::array();
  for (const design::Control* control : TWebForm::CreationOrder()) {
    val c = val::object();
    c.set("name", Text(control->name));
    c.set("kind", val(KindName(control->kind)));
    c.set("parent", Text(control->parent));
    c.set("left", control->left);
    c.set("top", control->top);
    c.set("width", control->width);
    c.set("height", control->height);
    c.set("caption", Text(control->caption));
    c.set("enabled", control->enabled);
    c.set("checked", control->checked);
    c.set("tabStop", control->tabStop);
    controls.call<void>("push", c);
  }
  val result = val::object();
  result.set("form", form);
  result.set("controls", controls);
  result.set("appTitle", Text(design::kAppTitle));
  result.set("backupQuestion", val(kBackupQuestion));
  result.set("narrowestStretch", design::kNarrowestStretch);
  return result;
}

void Start() { ThePage().form.Start(); }
void Enter(const std::string& name) { ThePage().form.OnEnter(name); }
void Click(const std::string& name) { ThePage().form.OnClick(name); }
bool Arrow(const std::string& name, bool forward) { return ThePage().form.OnArrow(name, forward); }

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

val FileBytes(const std::string& name) {
  const std::vector<std::uint8_t>& data = PageFileSystem().Bytes(name);
  return val::global("Uint8Array").new_(emscripten::typed_memory_view(data.size(), data.data()));
}

bool HasFile(const std::string& name) { return PageFileSystem().FileExists(name); }
void RemoveFile(const std::string& name) { PageFileSystem().Remove(name); }
void ClearFiles() { PageFileSystem().Clear(); }

bool RomExists() {
  Page& page = ThePage();
  return RomFileExists(page.form.ReadState(), page.dialogs, PageFileSystem());
}

/// The patch run on the window's state with `answer` to the backup
/// question; its messages come back for the page to show once the files
/// are written.
val Run(int answer) {
  Page& page = ThePage();
  std::vector<Message> held;
  page.dialogs.answer = static_cast<TAnswer>(answer);
  page.dialogs.held = &held;
  const TRunResult result = RunPatch(page.form.ReadState(), page.dialogs);
  page.dialogs.held = nullptr;
  val messages = val::array();
  for (const Message& message : held) {
    val m = val::object();
    m.set("kind", message.kind);
    m.set("caption", message.caption);
    m.set("text", message.text);
    messages.call<void>("push", m);
  }
  val out = val::object();
  const char* names[] = {"Patched", "RomMissing", "Cancelled", "Failed"};
  out.set("result", val(names[static_cast<int>(result)]));
  out.set("messages", messages);
  return out;
}

/// What `quillane-cli --check` says of the page's file `name`, and the
/// same in plain words.
val Check(const std::string& name) {
  std::ostringstream out, err;
  const int status = cli::RunCheck(name, out, err);
  val result = val::object();
  result.set("ok", status == 0);
  result.set("report", status == 0 ? out.str() : err.str());
  val notes = val::array();
  if (status == 0) {
    const cli::ImageReport report = cli::CheckImage(name, PageFileSystem(), BuiltinPatches(),
                                                    BuiltinPatchKeys(), BuiltinKnownImages());
    if (!BuiltinKnownImages().empty() && report.description == "unknown") {
      notes.call<void>("push", val(std::string(
          "This is none of the images the patches are made for: they may not fit it.")));
    }
    std::string standing;
    for (const PatchStatus& patch : report.patches) {
      if (StatusText(patch) != std::string("not applied")) {
        standing += (standing.empty() ? "" : ", ") + patch.key;
      }
    }
    if (!standing.empty()) {
      notes.call<void>("push", val("Patches already stand in this image (" + standing +
                                   "): patch the clean image instead."));
    }
  }
  result.set("notes", notes);
  return result;
}

}  // namespace
}  // namespace quillane::web

EMSCRIPTEN_BINDINGS(quillane_page) {
  using namespace quillane::web;
  emscripten::function("design", &Design);
  emscripten::function("start", &Start);
  emscripten::function("enter", &Enter);
  emscripten::function("click", &Click);
  emscripten::function("arrow", &Arrow);
  emscripten::function("refusalOf", &RefusalOf);
  emscripten::function("putFile", &PutFile);
  emscripten::function("fileBytes", &FileBytes);
  emscripten::function("hasFile", &HasFile);
  emscripten::function("removeFile", &RemoveFile);
  emscripten::function("clearFiles", &ClearFiles);
  emscripten::function("romExists", &RomExists);
  emscripten::function("runPatch", &Run);
  emscripten::function("check", &Check);
}
