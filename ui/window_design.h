// The main window's design: one table that both the Qt window and the
// Windows window build themselves from.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillane::design {

inline constexpr std::string_view kAppTitle = "Quillane 1.2";
inline constexpr std::string_view kHelpText = "Read readme.txt";
inline constexpr std::string_view kAboutCaption = "Quillane";
inline constexpr std::string_view kAboutText = "Quillane 1.2, written by the Quillane developers.";

enum class Kind { GroupBox, CheckBox, RadioButton, EditBox, Button };

/// What a control reacts to: nothing, the focus arriving, or a click.
enum class Event { None, Enter, Click };

/// One control. Positions are relative to the parent's client area, in
/// pixels at 96 pixels per inch; an empty parent means the window.
struct Control {
  std::string_view name;
  Kind kind;
  std::string_view parent;
  int left, top, width, height;
  std::string_view caption;
  int tabOrder;  ///< Among the controls of the same parent.
  bool enabled;
  bool checked;
  bool tabStop;
  std::string_view hint;  ///< The patch key of a fix box; never displayed.
  Event event;
  std::string_view handler;  ///< The handler's name, such as "btnPatchClick".
};

/// The window itself.
struct Form {
  std::string_view name;
  std::string_view caption;
  int left, top, width, height;  ///< Outer size, shown where designed.
  std::string_view fontName;
  int fontHeight;  ///< In pixels, negative as in a LOGFONT: -11 is 8 points.
  int fontPoints;
};

inline constexpr Form kForm = {"MainForm", "Tavrow Quillane 1.2", 445, 182, 286,
                               464,        "MS Sans Serif",       -11, 8};

/// Every control, parents before their children, each parent's children in child order.
inline constexpr std::array<Control, 14> kControls = {{
    {"grpSpecific", Kind::GroupBox, "", 32, 232, 217, 177, "Available patches", 0, false, false,
     false, "", Event::None, ""},
    {"chbCyan", Kind::CheckBox, "grpSpecific", 16, 16, 121, 25, "Cayenne (Cyan) fix", 0, true, true,
     true, "cayenne", Event::None, ""},
    {"chbEquip", Kind::CheckBox, "grpSpecific", 16, 48, 97, 17, "Equip fix", 1, true, true, true,
     "equip", Event::None, ""},
    {"chbEvade", Kind::CheckBox, "grpSpecific", 16, 80, 97, 17, "Evasion fix", 2, true, true, true,
     "evade", Event::None, ""},
    {"chbRipple", Kind::CheckBox, "grpSpecific", 16, 112, 97, 17, "Ripple fix", 3, true, true, true,
     "ripple", Event::None, ""},
    {"chbVanish", Kind::CheckBox, "grpSpecific", 16, 144, 97, 17, "Vanish fix", 4, true, true, true,
     "vanish", Event::None, ""},
    {"rdbAll", Kind::RadioButton, "", 56, 120, 137, 33, "All available fixes", 1, true, true, true,
     "", Event::Enter, "rdbAllEnter"},
    {"rdbSpecific", Kind::RadioButton, "", 56, 184, 121, 33, "Only specific fixes", 2, true, false,
     false, "", Event::Enter, "rdbSpecificEnter"},
    {"txbRomName", Kind::EditBox, "", 8, 8, 257, 21, "ff6.smc", 3, true, false, true, "",
     Event::None, ""},
    {"btnFind", Kind::Button, "", 48, 40, 81, 25, "Find ROM...", 4, true, false, true, "",
     Event::Click, "btnFindClick"},
    {"btnPatch", Kind::Button, "", 144, 40, 81, 25, "Patch!", 5, true, false, true, "",
     Event::Click, "btnPatchClick"},
    {"btnAbout", Kind::Button, "", 48, 80, 81, 25, "About", 6, true, false, true, "", Event::Click,
     "btnAboutClick"},
    {"rdbNoFixes", Kind::RadioButton, "", 56, 160, 185, 17, "No additional fixes (just translate)",
     7, true, false, false, "", Event::Enter, "rdbNoFixesEnter"},
    {"btnHelp", Kind::Button, "", 144, 80, 81, 25, "Help", 8, true, false, true, "", Event::Click,
     "btnHelpClick"},
}};

/// The open-file dialog `ofdRomFile`.
struct OpenDialog {
  std::string_view name;
  std::string_view initialFile;
  std::string_view filterName;
  std::string_view filterPattern;
  bool hideReadOnly, pathMustExist, fileMustExist, resizable;
};

inline constexpr OpenDialog kOpenDialog = {
    "ofdRomFile", "ff6.smc", "All files (*.*)", "*.*", true, true, true, true};

/// The control named `name`; the table is small, so a scan will do.
constexpr const Control& ControlNamed(std::string_view name) {
  for (const Control& control : kControls) {
    if (control.name == name) return control;
  }
  throw std::out_of_range("no control named " + std::string(name));
}

}  // namespace quillane::design
