// The window's controls on the page: the elements the page's script makes
// and keeps, reached through `Module.page`. The shared presenter drives them
// as it drives the two windows' widgets.
#pragma once

#include <memory>

#include "ui/main_presenter.h"

namespace quillane::web {

/// `MainForm`'s controls as the page's elements, each known by its design
/// name; the page's script tells the presenter what the user did with them.
std::unique_ptr<window::TFormControls> NewPageControls();

}  // namespace quillane::web
