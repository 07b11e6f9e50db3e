// How a path is written, apart from the files it names.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

/// `path` written plainly: "." and empty names taken out, a ".." taking
/// the name before it with it, separators made one "/" (on Windows "\"
/// is one too, and a drive letter stays in front). A ".." at the start of
/// a relative path stays; one above the root goes. Nothing is looked up on
/// the disk, so "link/.." is taken away whatever "link" is.
std::string PlainSpelling(std::string_view path);

/// True when `a` and `b` are one path written two ways ("o.smc", "./o.smc").
bool SameSpelling(std::string_view a, std::string_view b);

}  // namespace quillane
