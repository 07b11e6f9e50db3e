/*
 * Rewrites a path as text by splitting it into names, dropping or cancelling them on a stack and
 * joining the rest with "/", so that two spellings can be compared as strings.
 */
#include "platform/path_spelling.h"

#include <cctype>
#include <vector>

namespace quillane {
namespace {

#ifdef _WIN32
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

bool IsSeparator(char c) { return c == '/' || (kBackslashSeparates && c == '\\'); }

}  // namespace

std::string PlainSpelling(std::string_view path) {
  std::string plain;
  std::size_t at = 0;
  if (kBackslashSeparates && path.size() >= 2 && path[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(path[0]))) {
    plain.assign(path.substr(0, 2));
    at = 2;
  }
  // Looked at after the drive letter: on Windows "C:\a" is rooted, "C:a" is not.
  const bool rooted = at < path.size() && IsSeparator(path[at]);
  std::vector<std::string_view> names;
  while (at < path.size()) {
    while (at < path.size() && IsSeparator(path[at])) ++at;
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name = path.substr(at, end - at);
    at = end;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // "a/../../b" becomes "../b": the first ".." removes "a", the second finds nothing to remove
      // and stays. In "/../b" it is dropped, giving "/b".
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!rooted) {
        names.push_back(name);
      }
      continue;
    }
    names.push_back(name);
  }
  if (rooted) plain += '/';
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (n > 0) plain += '/';
    plain += names[n];
  }
  // Names that cancel out entirely, as in "a/..", and the empty path both give ".".
  if (plain.empty()) plain.push_back('.');
  return plain;
}

bool SameSpelling(std::string_view a, std::string_view b) {
  return PlainSpelling(a) == PlainSpelling(b);
}

}  // namespace quillane
