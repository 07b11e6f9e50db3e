// The main window as it was drawn: every control's place, size, caption
// and tab order, and the window's own, written out here and not taken from
// ui/window_design.h, so that a wrong figure there fails both windows'
// tests instead of being built and checked alike. Positions are in pixels
// at 96 per inch, relative to the parent's client area.
#pragma once

#include <string_view>

#include "resources/version.h"
#include "ui/window_design.h"

namespace quillane::test {

struct ControlFigures {
  std::string_view name;
  design::Kind kind;
  std::string_view parent;  ///< "" for the window.
  int left, top, width, height;
  std::string_view caption;
};

/// Every control, in the order Tab visits them; a group's boxes right
/// after the group.
// clang-format off
inline constexpr ControlFigures kControlFigures[] = {
    {"grpSpecific", design::Kind::GroupBox,    "",             32, 232, 217, 177, "Available patches"},
    {"chbCyan",     design::Kind::CheckBox,    "grpSpecific",  16,  16, 121,  25, "Cayenne (Cyan) fix"},
    {"chbEquip",    design::Kind::CheckBox,    "grpSpecific",  16,  48,  97,  17, "Equip fix"},
    {"chbEvade",    design::Kind::CheckBox,    "grpSpecific",  16,  80,  97,  17, "Evasion fix"},
    {"chbRipple",   design::Kind::CheckBox,    "grpSpecific",  16, 112,  97,  17, "Ripple fix"},
    {"chbVanish",   design::Kind::CheckBox,    "grpSpecific",  16, 144,  97,  17, "Vanish fix"},
    {"rdbAll",      design::Kind::RadioButton, "",             56, 120, 137,  33, "All available fixes"},
    {"rdbSpecific", design::Kind::RadioButton, "",             56, 184, 121,  33, "Only specific fixes"},
    {"txbRomName",  design::Kind::EditBox,     "",              8,   8, 257,  21, "ff6.smc"},
    {"btnFind",     design::Kind::Button,      "",             48,  40,  81,  25, "Find ROM..."},
    {"btnPatch",    design::Kind::Button,      "",            144,  40,  81,  25, "Patch!"},
    {"btnAbout",    design::Kind::Button,      "",             48,  80,  81,  25, "About"},
    {"rdbNoFixes",  design::Kind::RadioButton, "",             56, 160, 185,  17, "No additional fixes (just translate)"},
    {"btnHelp",     design::Kind::Button,      "",            144,  80,  81,  25, "Help"},
};
// clang-format on

/// The window: its caption, and its outer place and size on Windows.
inline constexpr std::string_view kFormCaption = "Tavrow Quillane " QUILLANE_VERSION;
inline constexpr int kFormLeft = 445, kFormTop = 182, kFormWidth = 286, kFormHeight = 464;
/// The font's height in pixels at 96 per inch: 8 points.
inline constexpr int kFontPixels = 11;

/// The figures of control `name`; nullptr when the window has none so named.
constexpr const ControlFigures* FiguresOf(std::string_view name) {
  for (const ControlFigures& figures : kControlFigures) {
    if (figures.name == name) return &figures;
  }
  return nullptr;
}

}  // namespace quillane::test
