// quillane-cli --check: the report of an image on the terminal.
#pragma once

#include <iosfwd>
#include <string>

namespace quillane::cli {

/// --check on the real file with the built-in patches: the report on `out`
/// and 0, or "Rom file does not exist!" or the error on `err` and 1.
int RunCheck(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace quillane::cli
