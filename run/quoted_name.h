// File names as the report and the notes print them, in lines that scripts read.
#pragma once

#include <string>

namespace quillane {

/// `name` as it is when it holds no control character; otherwise quoted as
/// the shell reads it back and as GNU tools print such a name, so that a
/// newline in it can't make a line of its own: 'x.smc'$'\n''main: x'.
std::string QuotedName(const std::string& name);

}  // namespace quillane
