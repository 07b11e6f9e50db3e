/*
 * Works out which controls the arrow keys cycle through, reading only the design table.
 * ArrowGroupOf builds a group afresh on each call, and both StartsArrowRun and NextInArrowGroup
 * rest on it, so no state is kept. The names returned come from the table's rows, not from the
 * caller's argument.
 */
#include "ui/arrow_keys.h"

#include <algorithm>

namespace quillane::design {
namespace {

/// The mode buttons from the top of the window down.
std::vector<std::string_view> ModeButtons() {
  std::vector<const Control*> buttons;
  for (const Control& control : kControls) {
    if (control.kind == Kind::RadioButton) buttons.push_back(&control);
  }
  // Stable, so buttons with the same top keep their order in the table.
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const Control* a, const Control* b) { return a->top < b->top; });
  std::vector<std::string_view> names;
  for (const Control* button : buttons) names.push_back(button->name);
  return names;
}

/// The check boxes of `parent`, by tab order.
std::vector<std::string_view> BoxesOf(std::string_view parent) {
  std::vector<const Control*> boxes;
  for (const Control& control : kControls) {
    if (control.kind == Kind::CheckBox && control.parent == parent) boxes.push_back(&control);
  }
  std::stable_sort(boxes.begin(), boxes.end(),
                   [](const Control* a, const Control* b) { return a->tabOrder < b->tabOrder; });
  std::vector<std::string_view> names;
  for (const Control* box : boxes) names.push_back(box->name);
  return names;
}

}  // namespace

std::vector<std::string_view> ArrowGroupOf(std::string_view name) {
  const Control& control = ControlNamed(name);
  if (control.kind == Kind::RadioButton) return ModeButtons();
  // A check box placed directly on the window has no group box around it and falls through to a
  // group of its own.
  if (control.kind == Kind::CheckBox && !control.parent.empty()) return BoxesOf(control.parent);
  return {control.name};
}

bool StartsArrowRun(const Control& control, const Control* previous) {
  if (!previous || previous->parent != control.parent) return true;
  const std::vector<std::string_view> group = ArrowGroupOf(control.name);
  // Sharing a parent is not enough: a mode button made right after a push button still starts a
  // run, as does a control that is alone in its group.
  return group.size() < 2 || std::find(group.begin(), group.end(), previous->name) == group.end();
}

std::string_view NextInArrowGroup(std::string_view name, bool forward,
                                  const std::function<bool(std::string_view)>& canFocus) {
  const std::vector<std::string_view> group = ArrowGroupOf(name);
  const auto here = std::find(group.begin(), group.end(), name) - group.begin();
  const auto size = static_cast<std::ptrdiff_t>(group.size());
  // Starts at 1 and stops short of size, so each other member is asked at most once and `name`
  // itself is not.
  for (std::ptrdiff_t step = 1; step < size; ++step) {
    // C++ keeps the sign of the dividend in %, hence the added size: going back from index 0 of 3,
    // -1 % 3 is -1, plus 3 is 2, the last member.
    const std::string_view candidate =
        group[((forward ? here + step : here - step) % size + size) % size];
    if (canFocus(candidate)) return candidate;
  }
  return ControlNamed(name).name;
}

}  // namespace quillane::design
