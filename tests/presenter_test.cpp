// The window's behaviour, apart from any toolkit: the presenter driven
// through a stand-in for the toolkit's controls, as a person drives the
// window with the mouse and the keys. Every front end (the Qt window, the
// Windows window, the browser page) hands the presenter the same controls,
// so what holds here holds for each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/version.h"
#include "tests/test_util.h"
#include "tests/window_figures.h"
#include "tests/window_key_steps.h"
#include "ui/main_presenter.h"

namespace quillane {
namespace {

using window::TMainPresenter;

constexpr const char* kFixBoxes[] = {"chbCyan", "chbEquip", "chbEvade", "chbRipple", "chbVanish"};
constexpr const char* kModes[] = {"rdbAll", "rdbSpecific", "rdbNoFixes"};

/// A toolkit that keeps each control's state in memory and notes what it
/// was asked to show. Like a real one it tells the presenter when the focus
/// arrives, and moves the focus with Tab along the controls in the order
/// they were made, stopping at those with a tab stop (of the mode buttons,
/// the checked one) that can take the focus.
class FakeControls : public window::TFormControls {
 public:
  struct Control {
    const design::Control* design;
    std::string text;
    bool checked, enabled;
  };

  TMainPresenter* presenter = nullptr;
  std::vector<std::string> made;  ///< Names in the order they were made.
  std::map<std::string, Control, std::less<>> controls;
  std::string focus;
  /// What "Find ROM..." picks: a full path, or nothing for Cancel.
  std::optional<std::string> pick;
  std::string dialogError;            ///< When set, the open-file dialog cannot be shown.
  std::vector<std::string> openedOn;  ///< The file each open-file dialog opened on.
  std::vector<std::string> abouts;    ///< "caption: text" of each About box.
  /// Below which stretch every caption fits; 100 when all fit as designed.
  int fitsFrom = 100;
  int stretch = 0;                            ///< The font the controls have.
  mutable std::vector<std::string> measured;  ///< Controls whose caption fit was asked.

  void CreateControl(const design::Control& control) override {
    if (!control.parent.empty() && !controls.count(control.parent)) {
      throw Exception(std::string(control.name) + " made before its parent");
    }
    made.emplace_back(control.name);
    controls[std::string(control.name)] = {&control, std::string(control.caption), control.checked,
                                           control.enabled};
  }
  std::string Text(std::string_view name) const override { return At(name).text; }
  void SetText(std::string_view name, const std::string& text) override { At(name).text = text; }
  bool IsChecked(std::string_view name) const override { return At(name).checked; }
  void SetChecked(std::string_view name, bool checked) override { At(name).checked = checked; }
  void SetEnabled(std::string_view name, bool enabled) override { At(name).enabled = enabled; }
  bool CanFocus(std::string_view name) const override {
    const Control& control = At(name);
    return control.enabled &&
           (control.design->parent.empty() || At(control.design->parent).enabled);
  }
  void Focus(std::string_view name) override {
    focus = std::string(name);
    presenter->ControlEntered(name);
  }
  void UseFont(int percent) override { stretch = percent; }
  bool CaptionFits(std::string_view name) const override {
    measured.emplace_back(name);
    return stretch <= fitsFrom;
  }
  std::optional<std::string> ChooseFile(const std::string& file) override {
    if (!dialogError.empty()) throw Exception(dialogError);
    openedOn.push_back(file);
    return pick;
  }
  void ShowAbout(std::string_view caption, std::string_view text) override {
    abouts.push_back(std::string(caption) + ": " + std::string(text));
  }

  Control& At(std::string_view name) {
    const auto found = controls.find(name);
    if (found == controls.end()) throw Exception("No control " + std::string(name));
    return found->second;
  }
  const Control& At(std::string_view name) const {
    return const_cast<FakeControls*>(this)->At(name);
  }

  /// Tab (`forward`) or Shift+Tab from the focused control.
  void Tab(bool forward) {
    const auto size = static_cast<std::ptrdiff_t>(made.size());
    std::ptrdiff_t index = std::distance(made.begin(), std::find(made.begin(), made.end(), focus));
    for (std::ptrdiff_t step = 0; step < size; ++step) {
      index = ((forward ? index + 1 : index - 1) + size) % size;
      const Control& control = At(made[static_cast<std::size_t>(index)]);
      const bool stop = control.design->kind == design::Kind::RadioButton ? control.checked
                                                                          : control.design->tabStop;
      if (stop && CanFocus(control.design->name)) return Focus(control.design->name);
    }
  }
};

/// The window built and shown, the focus given where the toolkit gives it
/// first, with an image in a fresh folder and patches that each mark a byte.
class PresenterTest : public ::testing::Test {
 protected:
  PresenterTest() {
    for (std::uint32_t i = 0; i < std::size(test::kMarkingKeys); ++i) {
      patches.Add(test::kMarkingKeys[i],
                  test::PatchBuilder().Literal(0x300 + i, {static_cast<std::uint8_t>(i + 1)}).End());
    }
    test::WriteAll(rom, test::Pattern(0x8200));
    controls.presenter = &presenter;
    presenter.Build();
    controls.Focus(presenter.FirstFocus());
  }

  /// A click with the mouse: the focus arrives, a check box toggles, then the click.
  void Click(std::string_view name) {
    controls.Focus(name);
    if (controls.At(name).design->kind == design::Kind::CheckBox) {
      controls.At(name).checked = !controls.At(name).checked;
    }
    presenter.ControlClicked(name);
  }

  void Press(test::StepKey key) {
    switch (key) {
      case test::StepKey::Tab:
      case test::StepKey::BackTab:
        return controls.Tab(key == test::StepKey::Tab);
      case test::StepKey::Space:
        return Click(controls.focus);
      default:
        presenter.ArrowKey(controls.focus,
                           key == test::StepKey::Down || key == test::StepKey::Right);
    }
  }

  /// The checked mode, the group's state and every box's check mark and state.
  void ExpectState(std::string_view mode, bool groupEnabled, std::vector<bool> marks) {
    for (const char* button : kModes)
      EXPECT_EQ(controls.IsChecked(button), button == mode) << button;
    EXPECT_EQ(controls.At("grpSpecific").enabled, groupEnabled);
    for (std::size_t i = 0; i < std::size(kFixBoxes); ++i) {
      EXPECT_EQ(controls.At(kFixBoxes[i]).enabled, groupEnabled) << kFixBoxes[i];
      EXPECT_EQ(controls.IsChecked(kFixBoxes[i]), marks[i]) << kFixBoxes[i];
    }
  }

  /// The patches whose marks reached the image, in the order they were written.
  std::vector<std::string> WrittenKeys() const { return test::MarkedKeys(files.writes, 0x300); }

  test::TempDir dir;
  std::string rom = dir.File("ff6.smc");
  test::MemoryPatches patches;
  test::RecordingFileSystem files;  // The real files, every positioned write recorded.
  test::ScriptedDialogs dialogs;    ///< Answers No.
  FakeControls controls;
  TMainPresenter presenter{controls, {dialogs, files, patches}};
};

const std::vector<bool> kAllMarked(5, true);

TEST_F(PresenterTest, BuildsEveryControlInTabOrderAsDrawn) {
  std::vector<std::string> expected;
  for (const test::ControlFigures& figures : test::kControlFigures) {
    expected.emplace_back(figures.name);
    const FakeControls::Control& made = controls.At(figures.name);
    EXPECT_EQ(made.design->parent, figures.parent) << figures.name;
    EXPECT_EQ(made.design->kind, figures.kind) << figures.name;
    EXPECT_EQ(made.text, figures.caption) << figures.name;
  }
  EXPECT_EQ(controls.made, expected);
}

TEST_F(PresenterTest, StartsOnAllAvailableFixesWithTheGroupGreyedButMarked) {
  EXPECT_EQ(controls.focus, "rdbAll");
  ExpectState("rdbAll", false, kAllMarked);
  EXPECT_EQ(controls.Text("txbRomName"), "ff6.smc");
}

TEST_F(PresenterTest, OnlySpecificFixesEnablesTheGroupAndTheOthersGreyItKeepingTheMarks) {
  controls.Focus("rdbSpecific");  // By the arrow keys, say: the focus alone chooses it.
  ExpectState("rdbSpecific", true, kAllMarked);
  Click("chbEvade");
  Click("rdbAll");
  ExpectState("rdbAll", false, {true, true, false, true, true});
  Click("rdbSpecific");
  ExpectState("rdbSpecific", true, {true, true, false, true, true});
  Click("chbEvade");
  Click("chbCyan");
  Click("rdbNoFixes");
  ExpectState("rdbNoFixes", false, {false, true, true, true, true});
}

// The arrow keys move only within the mode buttons or within the fix
// boxes; the windows are held to the same table.
TEST_F(PresenterTest, KeysMoveTheFocusAsTheTableSays) {
  for (std::size_t i = 0; i < std::size(test::kKeySteps); ++i) {
    const test::KeyStep& step = test::kKeySteps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    Press(step.key);
    ASSERT_EQ(controls.focus, step.focus);
    std::vector<bool> marks;
    for (const char* box : kFixBoxes) marks.push_back(!test::IsClearedAfter(i, box));
    ExpectState(step.mode, step.groupEnabled, marks);
  }
}

// In the path box the arrows move the cursor: the toolkit keeps them.
TEST_F(PresenterTest, OnlyThePathBoxKeepsItsArrowKeys) {
  for (const char* name : {"txbRomName", "btnFind", "btnPatch"}) {
    controls.Focus(name);
    EXPECT_EQ(presenter.ArrowKey(name, true), name != std::string_view("txbRomName")) << name;
  }
  EXPECT_EQ(controls.focus, "btnPatch");  // A button is an arrow group of its own.
  EXPECT_EQ(controls.Text("txbRomName"), "ff6.smc");
}

struct PatchCase {
  const char* name;
  std::vector<const char*> clicks;  ///< Before "Patch!".
  std::vector<std::string> keys;    ///< The patches applied, in order.
};

class PatchClickTest : public PresenterTest, public ::testing::WithParamInterface<PatchCase> {};

TEST_P(PatchClickTest, HandsTheRunTheStateOfTheControls) {
  controls.SetText("txbRomName", rom);  // Typed into the box.
  for (const char* name : GetParam().clicks) Click(name);
  Click("btnPatch");
  EXPECT_EQ(WrittenKeys(), GetParam().keys);
  EXPECT_EQ(dialogs.shown,
            (std::vector<std::string>{"confirm: Do you want to save a backup?",
                                      "information: " + rom + " patched succesfully"}));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PatchClickTest,
    ::testing::Values(
        PatchCase{"AsStarted", {}, {"main", "all"}}, PatchCase{"NoFixes", {"rdbNoFixes"}, {"main"}},
        PatchCase{"Specific", {"rdbSpecific"}, {"cayenne", "equip", "evade", "ripple", "vanish"}},
        PatchCase{
            "SpecificSome", {"rdbSpecific", "chbCyan", "chbRipple"}, {"equip", "evade", "vanish"}},
        PatchCase{"SpecificNone",
                  {"rdbSpecific", "chbCyan", "chbEquip", "chbEvade", "chbRipple", "chbVanish"},
                  {}},
        PatchCase{"MarksClearedThenAll", {"rdbSpecific", "chbEquip", "rdbAll"}, {"main", "all"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresenterTest, PatchReadsThePathAsTypedAtTheClick) {
  controls.SetText("txbRomName", dir.File("none.smc"));
  Click("btnPatch");
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"information: Rom file does not exist!"});
  EXPECT_TRUE(patches.Loaded().empty());
  EXPECT_EQ(test::ReadAll(rom), test::Pattern(0x8200));
}

TEST_F(PresenterTest, FindRomCancelLeavesTheBoxAndAPickSetsIt) {
  Click("btnFind");  // Cancel.
  EXPECT_EQ(controls.Text("txbRomName"), "ff6.smc");
  controls.pick = rom;
  Click("btnFind");
  EXPECT_EQ(controls.Text("txbRomName"), rom);
  controls.pick.reset();
  Click("btnFind");  // Cancel again: the pick stays.
  EXPECT_EQ(controls.Text("txbRomName"), rom);
  presenter.ChooseRomFile(dir.File("dropped.smc"));
  Click("btnFind");
  // Each dialog opens on the last file chosen, by the dialog or dropped.
  EXPECT_EQ(controls.openedOn,
            (std::vector<std::string>{"ff6.smc", "ff6.smc", rom, dir.File("dropped.smc")}));
  EXPECT_EQ(controls.Text("txbRomName"), dir.File("dropped.smc"));
  ExpectState("rdbAll", false, kAllMarked);
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(PresenterTest, AnErrorOfTheToolkitInAHandlerIsShown) {
  controls.dialogError = "Cannot show the open dialog";
  Click("btnFind");
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"error: Cannot show the open dialog"});
  EXPECT_EQ(controls.Text("txbRomName"), "ff6.smc");
}

TEST_F(PresenterTest, HelpAndAboutShowTheirTexts) {
  Click("btnHelp");
  Click("btnAbout");
  EXPECT_EQ(dialogs.shown, std::vector<std::string>{"information: Read readme.txt"});
  EXPECT_EQ(controls.abouts,
            std::vector<std::string>{
                "Quillane: Quillane " QUILLANE_VERSION ", written by the Quillane developers."});
}

// The font is narrowed only as far as the captions need, never past three
// quarters; the path box, whose text scrolls, is never measured.
TEST_F(PresenterTest, TheFontIsNarrowedAsLittleAsTheCaptionsNeed) {
  constexpr std::pair<int, int> kFits[] = {{100, 100}, {91, 91}, {75, 75}, {50, 75}};
  for (const auto& [fitsFrom, stretch] : kFits) {
    controls.fitsFrom = fitsFrom;
    controls.measured.clear();
    presenter.FitFontToCaptions();
    EXPECT_EQ(controls.stretch, stretch) << "captions fit from " << fitsFrom;
    EXPECT_EQ(std::count(controls.measured.begin(), controls.measured.end(), "txbRomName"), 0);
    EXPECT_FALSE(controls.measured.empty());
  }
}

}  // namespace
}  // namespace quillane
