#include "ui/web/page_controls.h"

#include <emscripten/val.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillane::web {
namespace {

using emscripten::val;

/// The object the page's script (ui/web/page/main.js) hands the program when it starts it.
val Page() { return val::module_property("page"); }

val Name(std::string_view name) { return val(std::string(name)); }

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

/// Each call goes to the function of the same name in the page's toolkit (page/controls.js).
class TPageControls : public window::TFormControls {
 public:
  void CreateControl(const design::Control& control) override {
    val row = val::object();
    row.set("name", Name(control.name));
    row.set("kind", val(KindName(control.kind)));
    row.set("parent", Name(control.parent));
    row.set("left", control.left);
    row.set("top", control.top);
    row.set("width", control.width);
    row.set("height", control.height);
    row.set("caption", Name(control.caption));
    row.set("enabled", control.enabled);
    row.set("checked", control.checked);
    row.set("tabStop", control.tabStop);
    Page().call<void>("createControl", row);
  }

  std::string Text(std::string_view name) const override {
    return Page().call<std::string>("text", Name(name));
  }
  void SetText(std::string_view name, const std::string& text) override {
    Page().call<void>("setText", Name(name), text);
  }
  bool IsChecked(std::string_view name) const override {
    return Page().call<bool>("checked", Name(name));
  }
  void SetChecked(std::string_view name, bool checked) override {
    Page().call<void>("setChecked", Name(name), checked);
  }
  void SetEnabled(std::string_view name, bool enabled) override {
    Page().call<void>("setEnabled", Name(name), enabled);
  }
  bool CanFocus(std::string_view name) const override {
    return Page().call<bool>("canFocus", Name(name));
  }
  void Focus(std::string_view name) override { Page().call<void>("focus", Name(name)); }
  void UseFont(int stretch) override { Page().call<void>("useFont", stretch); }
  bool CaptionFits(std::string_view name) const override {
    return Page().call<bool>("captionFits", Name(name));
  }

  /// Opens the browser's file picker and gives nothing: a page can't wait
  /// for it. The file chosen arrives later, through the presenter's
  /// ChooseRomFile, with its bytes.
  std::optional<std::string> ChooseFile(const std::string& /*file*/) override {
    Page().call<void>("findRom");
    return std::nullopt;
  }

  void ShowAbout(std::string_view caption, std::string_view text) override {
    Page().call<void>("message", val("about"), Name(caption), Name(text));
  }
};

}  // namespace

std::unique_ptr<window::TFormControls> NewPageControls() {
  return std::make_unique<TPageControls>();
}

}  // namespace quillane::web
