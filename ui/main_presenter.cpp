/*
 * Turns what the user does in the window into changes of its controls and into patch runs. Build
 * makes the controls and has to come before the calls that read or change them. ControlEntered,
 * ControlClicked and ArrowKey then look a control up in the design table, and the first two reach
 * its handler by name through RunHandler. Check marks and the path text live in the toolkit's
 * controls, so ReadState gathers them anew for a run; only the last chosen file and the last
 * result are remembered here.
 */
#include "ui/main_presenter.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ui/arrow_keys.h"
#include "ui/caption_fit.h"

namespace quillane::window {
namespace {

using Handler = void (TMainPresenter::*)();

struct HandlerEntry {
  std::string_view name;
  Handler handler;
};

// Ties the handler names in the design table to the methods. A handler newly named in the design
// needs an entry here, or Build throws.
constexpr HandlerEntry kHandlers[] = {
    {"rdbSpecificEnter", &TMainPresenter::rdbSpecificEnter},
    {"rdbAllEnter", &TMainPresenter::rdbAllEnter},
    {"rdbNoFixesEnter", &TMainPresenter::rdbNoFixesEnter},
    {"btnHelpClick", &TMainPresenter::btnHelpClick},
    {"btnFindClick", &TMainPresenter::btnFindClick},
    {"btnPatchClick", &TMainPresenter::btnPatchClick},
    {"btnAboutClick", &TMainPresenter::btnAboutClick},
};

const HandlerEntry* HandlerNamed(std::string_view name) {
  const auto found = std::find_if(std::begin(kHandlers), std::end(kHandlers),
                                  [&](const HandlerEntry& entry) { return entry.name == name; });
  return found == std::end(kHandlers) ? nullptr : found;
}

/// The controls of `parent` ("" for the window), by tab order.
std::vector<const design::Control*> ChildrenOf(std::string_view parent) {
  std::vector<const design::Control*> children;
  for (const design::Control& control : design::kControls) {
    if (control.parent == parent) children.push_back(&control);
  }
  std::stable_sort(
      children.begin(), children.end(),
      [](const design::Control* a, const design::Control* b) { return a->tabOrder < b->tabOrder; });
  return children;
}

/// Every control in the order Tab visits them: a parent's children come
/// right after the parent.
void AppendTabChain(std::string_view parent, std::vector<const design::Control*>& chain) {
  // The recursion ends at controls without children. It needs every name to be non-empty, since ""
  // would list the window's own children again.
  for (const design::Control* control : ChildrenOf(parent)) {
    chain.push_back(control);
    AppendTabChain(control->name, chain);
  }
}

std::vector<const design::Control*> TabChain() {
  std::vector<const design::Control*> chain;
  AppendTabChain("", chain);
  return chain;
}

/// True when the control and every parent of it are enabled as designed.
bool EnabledAsDesigned(const design::Control& control) {
  if (!control.enabled) return false;
  // A control enabled in its own row still counts as disabled when a group box around it is
  // greyed.
  return control.parent.empty() || EnabledAsDesigned(design::ControlNamed(control.parent));
}

}  // namespace

std::vector<std::string> PatchKeys(const TRunState& state) {
  std::vector<std::string> keys;
  // This mode is tested first and wins if both flags are set. With no box checked the list stays
  // empty, without even "main".
  if (state.SpecificChecked) {
    for (const TFixBox& box : state.Fixes) {
      if (box.Checked) keys.push_back(box.Hint);
    }
    return keys;
  }
  keys.push_back("main");
  if (state.AllChecked) keys.push_back("all");
  return keys;
}

TRunRequest RequestFor(const TRunState& state) {
  // Only the image's name and the keys are filled in; whatever else the request holds keeps its
  // default.
  TRunRequest request;
  request.RomName = state.RomName;
  request.Keys = PatchKeys(state);
  return request;
}

// Both the controls and the objects inside `services` are held by reference, so they must outlive
// the presenter.
TMainPresenter::TMainPresenter(TFormControls& controls, RunServices services)
    : FControls(controls), FServices(services), FLastFile(design::kOpenDialog.initialFile) {}

void TMainPresenter::Build() {
  // All handler names are checked before the first control is made, so a design with an unknown
  // one throws while the window is still empty.
  for (const design::Control& control : design::kControls) {
    if (control.event != design::Event::None && !HandlerNamed(control.handler)) {
      throw Exception("No handler " + std::string(control.handler));
    }
  }
  // The tab chain lists a parent ahead of its children, which CreateControl relies on. The fitting
  // comes last because it measures captions of controls that must exist by then.
  for (const design::Control* control : TabChain()) FControls.CreateControl(*control);
  FitFontToCaptions();
}

// Reads the design table alone, so the answer does not follow later enabling or greying. Empty
// when no control qualifies.
std::string_view TMainPresenter::FirstFocus() const {
  for (const design::Control* control : TabChain()) {
    if (control->tabStop && EnabledAsDesigned(*control)) return control->name;
  }
  return {};
}

void TMainPresenter::ControlEntered(std::string_view name) {
  const design::Control& control = design::ControlNamed(name);
  if (control.event == design::Event::Enter) RunHandler(control.handler);
}

void TMainPresenter::ControlClicked(std::string_view name) {
  const design::Control& control = design::ControlNamed(name);
  // The mark is set before the click handler runs, so a handler that reads the state sees the new
  // mode.
  if (control.kind == design::Kind::RadioButton) CheckMode(control.name);
  if (control.event == design::Event::Click) RunHandler(control.handler);
}

bool TMainPresenter::ArrowKey(std::string_view name, bool forward) {
  const design::Control& from = design::ControlNamed(name);
  if (from.kind == design::Kind::EditBox) return false;
  const std::string_view next = design::NextInArrowGroup(
      from.name, forward, [this](std::string_view other) { return FControls.CanFocus(other); });
  if (next == from.name) return true;  // The focus stays; nothing else happens.
  // As within a group of the system's own: the focus first, which runs the
  // button's enter handler, then the check mark.
  FControls.Focus(next);
  // Needed for "rdbNoFixes", whose enter handler sets no mark; for the other two it repeats what
  // their handlers did, with the same result.
  if (design::ControlNamed(next).kind == design::Kind::RadioButton) CheckMode(next);
  return true;
}

void TMainPresenter::ChooseRomFile(const std::string& path) {
  // Remembered apart from the text box, so a path typed by hand does not change where the file
  // dialog opens.
  FLastFile = path;
  FControls.SetText("txbRomName", path);
}

void TMainPresenter::FitFontToCaptions() {
  const auto allCaptionsFit = [this] {
    return std::all_of(design::kControls.begin(), design::kControls.end(),
                       [this](const design::Control& control) {
                         // An edit box holds the user's text, which may scroll.
                         return control.kind == design::Kind::EditBox ||
                                FControls.CaptionFits(control.name);
                       });
  };
  // The stretch returned is applied once more because the narrowest is never tried: if 76 percent
  // still fails, the search returns 75 while the controls have the font at 76. If captions first
  // fit at 98, the fonts tried are 100, 99 and 98, and 98 is set again.
  FControls.UseFont(design::FittingStretch([&](int stretch) {
    FControls.UseFont(stretch);
    return allCaptionsFit();
  }));
}

TRunState TMainPresenter::ReadState() const {
  TRunState state;
  state.RomName = FControls.Text("txbRomName");
  state.SpecificChecked = FControls.IsChecked("rdbSpecific");
  state.AllChecked = FControls.IsChecked("rdbAll");
  // Boxes are read even while greyed, since greying keeps their marks; PatchKeys ignores them
  // unless the specific mode is checked. The hint, which becomes the patch key, is taken from the
  // design and not from the toolkit.
  for (const design::Control* box : ChildrenOf("grpSpecific")) {
    if (box->kind == design::Kind::CheckBox) {
      state.Fixes.push_back({FControls.IsChecked(box->name), std::string(box->hint)});
    }
  }
  return state;
}

// Arriving by Tab is enough to choose this mode, as the mark is set on entering and not only on a
// click.
void TMainPresenter::rdbSpecificEnter() {
  CheckMode("rdbSpecific");
  SetPatchGroupEnabled(true);
}

void TMainPresenter::rdbAllEnter() {
  CheckMode("rdbAll");
  SetPatchGroupEnabled(false);
}

void TMainPresenter::rdbNoFixesEnter() {
  SetPatchGroupEnabled(false);
}

void TMainPresenter::btnHelpClick() {
  FServices.dialogs.ShowInformation(std::string(design::kHelpText));
}

void TMainPresenter::btnFindClick() {
  // On Cancel both the path box and the remembered file stay as they were.
  if (const std::optional<std::string> chosen = FControls.ChooseFile(FLastFile)) {
    ChooseRomFile(*chosen);
  }
}

void TMainPresenter::btnPatchClick() {
  FLastRun.reset();  // Stays so when the run throws.
  // The controls are read in full before the run starts, so the run works on a snapshot of them.
  FLastRun = RunPatch(ReadRequest(), FServices.dialogs, FServices.files, FServices.patches);
}

void TMainPresenter::btnAboutClick() {
  FControls.ShowAbout(design::kAboutCaption, design::kAboutText);
}

void TMainPresenter::SetPatchGroupEnabled(bool Enabled) {
  FControls.SetEnabled("grpSpecific", Enabled);
  // SetEnabled on the group box leaves its children's own state alone, so each child is switched
  // too.
  for (const design::Control* child : ChildrenOf("grpSpecific")) {
    FControls.SetEnabled(child->name, Enabled);
  }
}

void TMainPresenter::CheckMode(std::string_view name) {
  const std::string_view parent = design::ControlNamed(name).parent;
  // The chosen one first: a toolkit may refuse to clear the checked button
  // of a group before another is checked.
  FControls.SetChecked(name, true);
  // Clears only mode buttons with the same parent, and does so explicitly, without relying on the
  // toolkit to keep one button checked at a time.
  for (const design::Control& control : design::kControls) {
    if (control.kind == design::Kind::RadioButton && control.parent == parent &&
        control.name != name) {
      FControls.SetChecked(control.name, false);
    }
  }
}

void TMainPresenter::RunHandler(std::string_view handler) {
  // Called from the toolkit's event delivery, which no exception may unwind.
  try {
    // An unknown name does nothing here; Build has already refused a design that contains one.
    if (const HandlerEntry* entry = HandlerNamed(handler)) (this->*entry->handler)();
  } catch (const std::exception& error) {
    FServices.dialogs.ShowError(error.what());
  }
}

}  // namespace quillane::window
