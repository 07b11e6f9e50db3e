/*
 * Turns the page's focus, click and arrow events into calls on the controls, the dialogs and the
 * page's actions. Each event looks its control up in the design table, and the handler named there
 * runs through RunHandler if the event is the one the control lists. Checked, enabled and text
 * state stays in the page's controls, so ReadState asks for it afresh on each call.
 */
#include "ui/web/web_form.h"

#include <algorithm>

#include "ui/arrow_keys.h"

namespace quillane::web {
namespace {

/// The controls of `parent` ("" for the window), by tab order.
std::vector<const design::Control*> ChildrenOf(std::string_view parent) {
  std::vector<const design::Control*> children;
  for (const design::Control& control : design::kControls) {
    if (control.parent == parent) children.push_back(&control);
  }
  // Stable, so controls with equal tab orders keep their order in the table.
  std::stable_sort(
      children.begin(), children.end(),
      [](const design::Control* a, const design::Control* b) { return a->tabOrder < b->tabOrder; });
  return children;
}

// Depth first: with A and B in the window and A1 in A, the chain is A, A1, B. A control with an
// empty name would recurse without end, as "" stands for the window.
void AppendTabChain(std::string_view parent, std::vector<const design::Control*>& chain) {
  for (const design::Control* control : ChildrenOf(parent)) {
    chain.push_back(control);
    AppendTabChain(control->name, chain);
  }
}

}  // namespace

TWebForm::TWebForm(PageControls& controls, PageActions& actions, RunDialogs& dialogs)
    : FControls(controls), FActions(actions), FDialogs(dialogs) {}

std::vector<const design::Control*> TWebForm::CreationOrder() {
  std::vector<const design::Control*> chain;
  AppendTabChain("", chain);
  return chain;
}

void TWebForm::Start() {
  for (const design::Control* control : CreationOrder()) {
    if (control->kind != design::Kind::GroupBox && control->tabStop &&
        FControls.Enabled(control->name)) {
      FControls.Focus(control->name);  // The page reports the focus to OnEnter.
      return;
    }
  }
}

void TWebForm::OnEnter(std::string_view name) {
  const design::Control& control = design::ControlNamed(name);
  if (control.event == design::Event::Enter) RunHandler(control.handler);
}

void TWebForm::OnClick(std::string_view name) {
  const design::Control& control = design::ControlNamed(name);
  if (control.event == design::Event::Click) RunHandler(control.handler);
}

bool TWebForm::OnArrow(std::string_view name, bool forward) {
  const design::Control& from = design::ControlNamed(name);
  if (from.kind == design::Kind::EditBox) return false;  // Its arrows move the cursor.
  const std::string_view next = design::NextInArrowGroup(
      from.name, forward, [this](std::string_view candidate) { return FControls.Enabled(candidate); });
  // No other control to go to: the key still counts as used up.
  if (next == from.name) return true;
  // A mode button is chosen by the key that brought it the focus.
  if (design::ControlNamed(next).kind == design::Kind::RadioButton) FControls.SetChecked(next, true);
  FControls.Focus(next);
  return true;
}

TRunState TWebForm::ReadState() {
  TRunState state;
  state.RomName = FControls.Text("txbRomName");
  state.SpecificChecked = FControls.Checked("rdbSpecific");
  state.AllChecked = FControls.Checked("rdbAll");
  // Fixes come in tab order, unticked ones too, and whether or not the group is enabled.
  for (const design::Control* child : ChildrenOf("grpSpecific")) {
    if (child->kind == design::Kind::CheckBox) {
      state.Fixes.push_back({FControls.Checked(child->name), std::string(child->hint)});
    }
  }
  return state;
}

// Handlers run inside the try, so a std::exception from FindRom or Patch also ends as an error
// message.
void TWebForm::RunHandler(std::string_view handler) {
  try {
    if (handler == "rdbSpecificEnter") return rdbSpecificEnter();
    if (handler == "rdbAllEnter") return rdbAllEnter();
    if (handler == "rdbNoFixesEnter") return rdbNoFixesEnter();
    if (handler == "btnHelpClick") return btnHelpClick();
    if (handler == "btnFindClick") return btnFindClick();
    if (handler == "btnPatchClick") return btnPatchClick();
    if (handler == "btnAboutClick") return btnAboutClick();
    throw Exception("No handler " + std::string(handler));
  } catch (const std::exception& error) {
    FDialogs.ShowError(error.what());
  }
}

// Children are switched one by one because Start and OnArrow ask for each control's own state.
// Ticks are left as they are.
void TWebForm::SetPatchGroupEnabled(bool Enabled) {
  FControls.SetEnabled("grpSpecific", Enabled);
  for (const design::Control* child : ChildrenOf("grpSpecific")) {
    FControls.SetEnabled(child->name, Enabled);
  }
}

void TWebForm::rdbSpecificEnter() {
  FControls.SetChecked("rdbSpecific", true);
  SetPatchGroupEnabled(true);
}

void TWebForm::rdbAllEnter() {
  FControls.SetChecked("rdbAll", true);
  SetPatchGroupEnabled(false);
}

// Sets no checked state, unlike the two handlers above; for a radio button reached by arrow key,
// OnArrow has set it before moving the focus.
void TWebForm::rdbNoFixesEnter() { SetPatchGroupEnabled(false); }

void TWebForm::btnHelpClick() { FDialogs.ShowInformation(std::string(design::kHelpText)); }

void TWebForm::btnFindClick() { FActions.FindRom(); }

void TWebForm::btnPatchClick() { FActions.Patch(); }

void TWebForm::btnAboutClick() { FActions.ShowAbout(design::kAboutCaption, design::kAboutText); }

}  // namespace quillane::web
