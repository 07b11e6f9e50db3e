// Where the arrow keys move the focus in the main window. Both windows
// follow the same groups: the three mode buttons, in their order on screen
// from the top, and the boxes of one group box, in child order. Every
// other control is a group of its own, so an arrow key never carries the
// focus from a button, the path box or a fix box onto a mode button.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "ui/window_design.h"

namespace quillane::design {

/// The controls the arrow keys move among when `name` has the focus, in
/// the order Down and Right visit them; just `name` when it forms no group.
std::vector<std::string_view> ArrowGroupOf(std::string_view name);

/// The control an arrow key moves to from `name`: the next one of its
/// group that `canFocus` allows (Down, Right), or the previous one (Up,
/// Left), going round at either end; `name` itself when there is none.
std::string_view NextInArrowGroup(std::string_view name, bool forward,
                                  const std::function<bool(std::string_view)>& canFocus);

/// True when `control`, made right after `previous` (nullptr for none), is
/// the first of a run of controls that the arrow keys move among, the runs
/// a toolkit's own keyboard navigation knows (WS_GROUP on Windows): it
/// starts one unless it continues the group of the control before it.
bool StartsArrowRun(const Control& control, const Control* previous);

}  // namespace quillane::design
