// What the main window does, apart from any toolkit: it builds the window's
// controls from the design table in tab order, reads the run's state from
// them, enables and greys the group of fixes, runs the design's event
// handlers, moves the focus for the arrow keys and fits the captions. Each
// window (Qt, Windows, the browser page) hands it its controls through
// TFormControls and tells it what the user did.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/patch_source.h"
#include "platform/error.h"
#include "platform/file.h"
#include "run/patch_run.h"
#include "ui/window_design.h"

namespace quillane::window {

/// One box of the group of fixes: its check mark and its hint, the patch key.
struct TFixBox {
  bool Checked = false;
  std::string Hint;
};

/// What a run started from the window reads of it when it starts.
struct TRunState {
  std::string RomName;           ///< The path box's text, used exactly as typed.
  bool SpecificChecked = false;  ///< "Only specific fixes" is the checked mode.
  bool AllChecked = false;       ///< "All available fixes" is the checked mode.
  std::vector<TFixBox> Fixes;    ///< The group's boxes in child order.
};

/// The patch keys the checked mode applies, in order: the hints of the
/// checked boxes with "Only specific fixes"; otherwise "main", then "all"
/// with "All available fixes".
std::vector<std::string> PatchKeys(const TRunState& state);

/// The run the window in `state` asks for: its image patched in place with
/// the mode's keys, the backup question asked.
TRunRequest RequestFor(const TRunState& state);

/// What a patch run started from the window goes through.
struct RunServices {
  RunDialogs& dialogs;
  FileSystem& files;
  const PatchSource& patches;
};

/// The controls of one window as its toolkit makes them, each known by the
/// name of its row in design::kControls. Texts are UTF-8.
class TFormControls {
 public:
  virtual ~TFormControls() = default;

  /// Makes the control of `control`, a row of design::kControls, inside its
  /// parent (made before it; an empty parent is the window) with its kind,
  /// caption, place and size, enabled state, check mark and tab stop as
  /// designed. Controls are made in tab order: each comes after the one
  /// made before it. Throws Exception when the toolkit refuses.
  virtual void CreateControl(const design::Control& control) = 0;

  /// The text of the control: the path box's as typed, a caption otherwise.
  virtual std::string Text(std::string_view name) const = 0;
  /// Replaces the path box's text.
  virtual void SetText(std::string_view name, const std::string& text) = 0;

  /// The check mark of a check box or mode button.
  virtual bool IsChecked(std::string_view name) const = 0;
  /// Sets or clears the check mark, without any event of the control's.
  virtual void SetChecked(std::string_view name, bool checked) = 0;

  /// Enables or greys one control; its children keep their own state.
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;
  /// True when the control is shown and enabled, so that it can take the focus.
  virtual bool CanFocus(std::string_view name) const = 0;
  /// Gives the control the focus; the toolkit then reports ControlEntered.
  virtual void Focus(std::string_view name) = 0;

  /// Gives every control the design's font at `stretch` percent of its
  /// width (100: as designed), at the window's scaling.
  virtual void UseFont(int stretch) = 0;
  /// True when the caption of the button, check box, mode button or group
  /// box `name` fits its control in the font it has, as the toolkit draws it.
  virtual bool CaptionFits(std::string_view name) const = 0;

  /// Shows the open-file dialog `ofdRomFile` (design::kOpenDialog) on
  /// `file`, modally; the full path of the file chosen, nothing on Cancel.
  virtual std::optional<std::string> ChooseFile(const std::string& file) = 0;
  /// Shows a message box owned by the window: no icon, `caption`, `text`
  /// and one "OK".
  virtual void ShowAbout(std::string_view caption, std::string_view text) = 0;
};

/// The behaviour of `MainForm`, shared by every window: the design's event
/// handlers and the rules of its controls.
class TMainPresenter {
 public:
  /// A presenter of the window whose controls are `controls` and whose
  /// patch runs and messages go through `services`. Nothing is made yet.
  TMainPresenter(TFormControls& controls, RunServices services);

  /// Makes every control of the design in tab order, then fits the font to
  /// the captions. Throws Exception when the design names a handler that
  /// does not exist, or a control cannot be made.
  void Build();

  /// The control that has the focus when the window is first shown: the
  /// first in tab order that takes it as designed.
  std::string_view FirstFocus() const;

  /// The focus arrived at `name`: its enter handler, if it has one, runs.
  void ControlEntered(std::string_view name);
  /// `name` was clicked (the mouse, Space or Enter): a mode button becomes
  /// the checked one of the three; the click handler, if any, runs.
  void ControlClicked(std::string_view name);
  /// An arrow key on `name`, `forward` for Down and Right: the focus moves
  /// round the control's arrow group (ui/arrow_keys.h), and a mode button
  /// it moves to is chosen. True when the key is used up, which every
  /// control but the path box, whose arrows move the cursor, does.
  bool ArrowKey(std::string_view name, bool forward);

  /// Puts `path` in the path box; "Find ROM..." opens on it next. For a
  /// file dropped onto the window.
  void ChooseRomFile(const std::string& path);

  /// Gives the controls the design's font, narrowed as little as it takes
  /// for each caption to fit its control (ui/caption_fit.h). Again after
  /// the window's scaling changed.
  void FitFontToCaptions();

  /// The path, mode and fixes a patch run reads from the controls.
  TRunState ReadState() const;
  /// The run "Patch!" starts now: RequestFor(ReadState()).
  TRunRequest ReadRequest() const { return RequestFor(ReadState()); }

  /// How the last run that "Patch!" started ended; nothing before the first.
  /// For a front end that does more once the run is over (the browser page
  /// writes the files then).
  std::optional<TRunResult> LastRun() const { return FLastRun; }

  // The design's event handlers.
  void rdbSpecificEnter();
  void rdbAllEnter();
  void rdbNoFixesEnter();
  void btnHelpClick();
  void btnFindClick();
  void btnPatchClick();
  void btnAboutClick();

 private:
  /// Enables or greys the group of fixes and then each of its controls in
  /// child order; check marks stay as they are.
  void SetPatchGroupEnabled(bool Enabled);
  /// Makes `name` the checked one of the mode buttons of its parent.
  void CheckMode(std::string_view name);
  /// Calls the handler of that name; an error it raises is shown.
  void RunHandler(std::string_view handler);

  TFormControls& FControls;
  RunServices FServices;
  std::string FLastFile;  ///< The open-file dialog opens on this file.
  std::optional<TRunResult> FLastRun;
};

}  // namespace quillane::window
