// The window's frame as the design table has it (its caption, outer size,
// border and title bar), printed as JSON. Run by node while the page is
// built, so that the page can draw the frame before the program arrives
// from the same figures the program has.
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/window_design.h"

namespace {

/// `text` as a JSON string.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + '"';
}

}  // namespace

int main() {
  const quillane::design::Form& form = quillane::design::kForm;
  std::printf("{\"caption\":%s,\"width\":%d,\"height\":%d,\"border\":%d,\"titleBar\":%d}\n",
              Quoted(form.caption).c_str(), form.width, form.height, form.border, form.titleBar);
  return 0;
}
