// One table of key presses that both windows are held to: from the start
// state (focus on "All available fixes"), each step is a key and what the
// user must see after it: the focused control, the checked mode and whether
// the group of fixes takes input. Space on a fix box toggles its check mark.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillane::test {

enum class StepKey { Tab, BackTab, Up, Down, Left, Right, Space };

struct KeyStep {
  StepKey key;
  std::string_view focus;
  std::string_view mode;
  bool groupEnabled;
};

// clang-format off
inline constexpr KeyStep kKeySteps[] = {
    // The mode buttons, in their order on screen, round at either end.
    {StepKey::Down,    "rdbNoFixes",  "rdbNoFixes",  false},
    {StepKey::Right,   "rdbSpecific", "rdbSpecific", true},
    {StepKey::Down,    "rdbAll",      "rdbAll",      false},
    {StepKey::Up,      "rdbSpecific", "rdbSpecific", true},
    {StepKey::Left,    "rdbNoFixes",  "rdbNoFixes",  false},
    {StepKey::Up,      "rdbAll",      "rdbAll",      false},
    // The path box and the buttons keep the focus on every arrow.
    {StepKey::Tab,     "txbRomName",  "rdbAll",      false},
    {StepKey::Up,      "txbRomName",  "rdbAll",      false},
    {StepKey::Down,    "txbRomName",  "rdbAll",      false},
    {StepKey::Left,    "txbRomName",  "rdbAll",      false},
    {StepKey::Tab,     "btnFind",     "rdbAll",      false},
    {StepKey::Right,   "btnFind",     "rdbAll",      false},
    {StepKey::Down,    "btnFind",     "rdbAll",      false},
    {StepKey::Tab,     "btnPatch",    "rdbAll",      false},
    {StepKey::Left,    "btnPatch",    "rdbAll",      false},
    {StepKey::Up,      "btnPatch",    "rdbAll",      false},
    {StepKey::Tab,     "btnAbout",    "rdbAll",      false},
    {StepKey::Down,    "btnAbout",    "rdbAll",      false},
    {StepKey::Right,   "btnAbout",    "rdbAll",      false},
    {StepKey::Tab,     "btnHelp",     "rdbAll",      false},
    {StepKey::Up,      "btnHelp",     "rdbAll",      false},
    {StepKey::Left,    "btnHelp",     "rdbAll",      false},
    // Tab reaches the mode buttons at the chosen one; greyed boxes drop out.
    {StepKey::Tab,     "rdbAll",      "rdbAll",      false},
    {StepKey::Up,      "rdbSpecific", "rdbSpecific", true},
    {StepKey::BackTab, "chbVanish",   "rdbSpecific", true},
    // The fix boxes, in child order, round at either end.
    {StepKey::Down,    "chbCyan",     "rdbSpecific", true},
    {StepKey::Up,      "chbVanish",   "rdbSpecific", true},
    {StepKey::Up,      "chbRipple",   "rdbSpecific", true},
    {StepKey::Left,    "chbEvade",    "rdbSpecific", true},
    {StepKey::Space,   "chbEvade",    "rdbSpecific", true},
    {StepKey::Right,   "chbRipple",   "rdbSpecific", true},
    {StepKey::BackTab, "chbEvade",    "rdbSpecific", true},
    {StepKey::BackTab, "chbEquip",    "rdbSpecific", true},
    {StepKey::BackTab, "chbCyan",     "rdbSpecific", true},
    {StepKey::Up,      "chbVanish",   "rdbSpecific", true},
    {StepKey::Down,    "chbCyan",     "rdbSpecific", true},
    {StepKey::BackTab, "btnHelp",     "rdbSpecific", true},
    {StepKey::Tab,     "chbCyan",     "rdbSpecific", true},
    {StepKey::Tab,     "chbEquip",    "rdbSpecific", true},
    {StepKey::Tab,     "chbEvade",    "rdbSpecific", true},
    {StepKey::Tab,     "chbRipple",   "rdbSpecific", true},
    {StepKey::Tab,     "chbVanish",   "rdbSpecific", true},
    {StepKey::Tab,     "rdbSpecific", "rdbSpecific", true},
    {StepKey::Tab,     "txbRomName",  "rdbSpecific", true},
    {StepKey::BackTab, "rdbSpecific", "rdbSpecific", true},
    // "No additional fixes" stands later in tab order than the other two.
    {StepKey::Up,      "rdbNoFixes",  "rdbNoFixes",  false},
    {StepKey::Tab,     "btnHelp",     "rdbNoFixes",  false},
    {StepKey::Tab,     "txbRomName",  "rdbNoFixes",  false},
    {StepKey::BackTab, "btnHelp",     "rdbNoFixes",  false},
    {StepKey::BackTab, "rdbNoFixes",  "rdbNoFixes",  false},
    {StepKey::BackTab, "btnAbout",    "rdbNoFixes",  false},
    {StepKey::Down,    "btnAbout",    "rdbNoFixes",  false},
    {StepKey::Tab,     "rdbNoFixes",  "rdbNoFixes",  false},
    {StepKey::Up,      "rdbAll",      "rdbAll",      false},
};
// clang-format on

/// The fix box toggled by the Space steps up to and including step `index`.
inline bool IsClearedAfter(std::size_t index, std::string_view box) {
  bool cleared = false;
  for (std::size_t i = 0; i <= index; ++i) {
    if (kKeySteps[i].key == StepKey::Space && kKeySteps[i].focus == box) cleared = !cleared;
  }
  return cleared;
}

}  // namespace quillane::test
