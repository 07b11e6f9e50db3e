/*
 * Turns a name into text that stays on one line. One flag tracks which kind of stretch is open, so
 * runs of the same kind share one pair of quotes.
 */
#include "run/quoted_name.h"

#include <algorithm>
#include <cstdio>

namespace quillane {
namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

/// A control character as $'...' writes it.
std::string Escaped(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default: {
      char octal[5];
      // A backslash, three octal digits and the ending zero fill the five bytes: 0x1B gives \033.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      return octal;
    }
  }
}

}  // namespace

std::string QuotedName(const std::string& name) {
  if (std::none_of(name.begin(), name.end(), [](unsigned char c) { return IsControl(c); })) {
    return name;
  }
  // Quoted stretches of plain characters, $'...' stretches of control ones.
  std::string quoted = "'";
  bool inControls = false;
  for (const unsigned char c : name) {
    if (IsControl(c) != inControls) {
      // Closes one stretch and opens the other: a, newline, b ends as 'a'$'\n''b'.
      quoted += inControls ? "''" : "'$'";
      inControls = !inControls;
    }
    if (inControls) {
      quoted += Escaped(c);
    } else if (c == '\'') {
      // Nothing can be escaped inside '...', so the stretch closes, adds \' and reopens.
      quoted += "'\\''";
    } else {
      quoted += static_cast<char>(c);
    }
  }
  quoted += "'";
  return quoted;
}

}  // namespace quillane
