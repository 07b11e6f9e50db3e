// The main window's design: one table that both the Qt window and the
// Windows window build themselves from.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

#include "patchset/builtin_patches.h"
#include "resources/version.h"

namespace quillane::design {

inline constexpr std::string_view kAppTitle = "Quillane " QUILLANE_VERSION;
inline constexpr std::string_view kHelpText = "Read readme.txt";
inline constexpr std::string_view kAboutCaption = "Quillane";
inline constexpr std::string_view kAboutText =
    "Quillane " QUILLANE_VERSION ", written by the Quillane developers.";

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
  /// The frame the outer size includes: a sizing border on every side and
  /// the title bar beneath the top one; the rest is the client area the
  /// controls are placed in.
  int border, titleBar;
};

// One cell per line group, so that each says what it is.
// clang-format off
inline constexpr Form kForm = {
    .name = "MainForm",
    .caption = "Tavrow Quillane " QUILLANE_VERSION,
    .left = 445, .top = 182, .width = 286, .height = 464,
    .fontName = "MS Sans Serif", .fontHeight = -11, .fontPoints = 8,
    .border = 4, .titleBar = 19,
};

/// Every control, parents before their children, each parent's children in child order.
inline constexpr std::array<Control, 14> kControls = {{
    {.name = "grpSpecific", .kind = Kind::GroupBox, .parent = "",
     .left = 32, .top = 232, .width = 217, .height = 177,
     .caption = "Available patches", .tabOrder = 0,
     .enabled = false, .checked = false, .tabStop = false,
     .hint = "", .event = Event::None, .handler = ""},
    {.name = "chbCyan", .kind = Kind::CheckBox, .parent = "grpSpecific",
     .left = 16, .top = 16, .width = 121, .height = 25,
     .caption = kFixNames[0], .tabOrder = 0,
     .enabled = true, .checked = true, .tabStop = true,
     .hint = kFixKeys[0], .event = Event::None, .handler = ""},
    {.name = "chbEquip", .kind = Kind::CheckBox, .parent = "grpSpecific",
     .left = 16, .top = 48, .width = 97, .height = 17,
     .caption = kFixNames[1], .tabOrder = 1,
     .enabled = true, .checked = true, .tabStop = true,
     .hint = kFixKeys[1], .event = Event::None, .handler = ""},
    {.name = "chbEvade", .kind = Kind::CheckBox, .parent = "grpSpecific",
     .left = 16, .top = 80, .width = 97, .height = 17,
     .caption = kFixNames[2], .tabOrder = 2,
     .enabled = true, .checked = true, .tabStop = true,
     .hint = kFixKeys[2], .event = Event::None, .handler = ""},
    {.name = "chbRipple", .kind = Kind::CheckBox, .parent = "grpSpecific",
     .left = 16, .top = 112, .width = 97, .height = 17,
     .caption = kFixNames[3], .tabOrder = 3,
     .enabled = true, .checked = true, .tabStop = true,
     .hint = kFixKeys[3], .event = Event::None, .handler = ""},
    {.name = "chbVanish", .kind = Kind::CheckBox, .parent = "grpSpecific",
     .left = 16, .top = 144, .width = 97, .height = 17,
     .caption = kFixNames[4], .tabOrder = 4,
     .enabled = true, .checked = true, .tabStop = true,
     .hint = kFixKeys[4], .event = Event::None, .handler = ""},
    {.name = "rdbAll", .kind = Kind::RadioButton, .parent = "",
     .left = 56, .top = 120, .width = 137, .height = 33,
     .caption = "All available fixes", .tabOrder = 1,
     .enabled = true, .checked = true, .tabStop = true,
     .hint = "", .event = Event::Enter, .handler = "rdbAllEnter"},
    {.name = "rdbSpecific", .kind = Kind::RadioButton, .parent = "",
     .left = 56, .top = 184, .width = 121, .height = 33,
     .caption = "Only specific fixes", .tabOrder = 2,
     .enabled = true, .checked = false, .tabStop = false,
     .hint = "", .event = Event::Enter, .handler = "rdbSpecificEnter"},
    {.name = "txbRomName", .kind = Kind::EditBox, .parent = "",
     .left = 8, .top = 8, .width = 257, .height = 21,
     .caption = "ff6.smc", .tabOrder = 3,
     .enabled = true, .checked = false, .tabStop = true,
     .hint = "", .event = Event::None, .handler = ""},
    {.name = "btnFind", .kind = Kind::Button, .parent = "",
     .left = 48, .top = 40, .width = 81, .height = 25,
     .caption = "Find ROM...", .tabOrder = 4,
     .enabled = true, .checked = false, .tabStop = true,
     .hint = "", .event = Event::Click, .handler = "btnFindClick"},
    {.name = "btnPatch", .kind = Kind::Button, .parent = "",
     .left = 144, .top = 40, .width = 81, .height = 25,
     .caption = "Patch!", .tabOrder = 5,
     .enabled = true, .checked = false, .tabStop = true,
     .hint = "", .event = Event::Click, .handler = "btnPatchClick"},
    {.name = "btnAbout", .kind = Kind::Button, .parent = "",
     .left = 48, .top = 80, .width = 81, .height = 25,
     .caption = "About", .tabOrder = 6,
     .enabled = true, .checked = false, .tabStop = true,
     .hint = "", .event = Event::Click, .handler = "btnAboutClick"},
    {.name = "rdbNoFixes", .kind = Kind::RadioButton, .parent = "",
     .left = 56, .top = 160, .width = 185, .height = 17,
     .caption = "No additional fixes (just translate)", .tabOrder = 7,
     .enabled = true, .checked = false, .tabStop = false,
     .hint = "", .event = Event::Enter, .handler = "rdbNoFixesEnter"},
    {.name = "btnHelp", .kind = Kind::Button, .parent = "",
     .left = 144, .top = 80, .width = 81, .height = 25,
     .caption = "Help", .tabOrder = 8,
     .enabled = true, .checked = false, .tabStop = true,
     .hint = "", .event = Event::Click, .handler = "btnHelpClick"},
}};
// clang-format on

/// The modal messages: the run's information, question and error, and
/// Help's information. Each is centred on the screen and sized to its text.
struct Messages {
  std::string_view informationCaption;  ///< No icon, one OK button.
  std::string_view confirmCaption;      ///< A question icon, the three answers below.
  std::string_view errorCaption;        ///< An error icon, one OK button.
  std::string_view okButton;
  /// The question's buttons in this order; Yes is the default, and Escape
  /// or closing the question answers Cancel. "&" marks the key of Alt+key.
  std::string_view yesButton, noButton, cancelButton;
};

inline constexpr Messages kMessages = {
    .informationCaption = kAppTitle,
    .confirmCaption = "Confirm",
    .errorCaption = "Error",
    .okButton = "OK",
    .yesButton = "&Yes",
    .noButton = "&No",
    .cancelButton = "Cancel",
};

/// The open-file dialog `ofdRomFile`.
struct OpenDialog {
  std::string_view name;
  std::string_view initialFile;
  std::string_view filterName;
  std::string_view filterPattern;
  bool hideReadOnly, pathMustExist, fileMustExist, resizable;
};

inline constexpr OpenDialog kOpenDialog = {
    .name = "ofdRomFile",
    .initialFile = "ff6.smc",
    .filterName = "All files (*.*)",
    .filterPattern = "*.*",
    .hideReadOnly = true,
    .pathMustExist = true,
    .fileMustExist = true,
    .resizable = true,
};

/// The control named `name`; the table is small, so a scan will do.
constexpr const Control& ControlNamed(std::string_view name) {
  for (const Control& control : kControls) {
    if (control.name == name) return control;
  }
  throw std::out_of_range("no control named " + std::string(name));
}

}  // namespace quillane::design
