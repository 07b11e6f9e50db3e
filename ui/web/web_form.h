// The page's window logic: what the Qt and Windows windows do with the
// design table, done on the page's controls. It is the one part of the page
// that mirrors the windows, kept apart so it can give way to their shared
// logic.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/patch_run.h"
#include "ui/window_design.h"

namespace quillane::web {

/// The page's controls, each known by its design name.
class PageControls {
 public:
  virtual ~PageControls() = default;
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;
  virtual bool Enabled(std::string_view name) = 0;
  virtual void SetChecked(std::string_view name, bool checked) = 0;
  virtual bool Checked(std::string_view name) = 0;
  virtual std::string Text(std::string_view name) = 0;
  virtual void Focus(std::string_view name) = 0;
};

/// What the page does that only the browser can: pick a file, run a patch.
class PageActions {
 public:
  virtual ~PageActions() = default;
  virtual void FindRom() = 0;
  virtual void Patch() = 0;
  virtual void ShowAbout(std::string_view caption, std::string_view text) = 0;
};

/// `MainForm` on the page.
class TWebForm {
 public:
  TWebForm(PageControls& controls, PageActions& actions, RunDialogs& dialogs);

  /// Every control in the order they are made, which is the order Tab
  /// visits them: a parent's children where the parent stands.
  static std::vector<const design::Control*> CreationOrder();

  /// The first control in tab order that takes the focus gets it, and its
  /// enter handler runs.
  void Start();
  /// The focus arrived at `name`.
  void OnEnter(std::string_view name);
  /// `name` was clicked (or pressed with Enter or Space).
  void OnClick(std::string_view name);
  /// An arrow key pressed on `name`: moves the focus within its group and
  /// gives true when the key is used up (false: the control keeps it).
  bool OnArrow(std::string_view name, bool forward);
  /// The path, mode and fixes a patch run reads.
  TRunState ReadState();

 private:
  void RunHandler(std::string_view handler);
  void SetPatchGroupEnabled(bool Enabled);

  void rdbSpecificEnter();
  void rdbAllEnter();
  void rdbNoFixesEnter();
  void btnHelpClick();
  void btnFindClick();
  void btnPatchClick();
  void btnAboutClick();

  PageControls& FControls;
  PageActions& FActions;
  RunDialogs& FDialogs;
};

}  // namespace quillane::web
