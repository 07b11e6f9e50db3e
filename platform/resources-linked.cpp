// Lookup of built-in data on systems without native resources: the build
// links the items into the executable and lists them in BuiltinItems().
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/builtin_resources.h"
#include "platform/resources.h"

namespace quillane {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const std::uint8_t> FindBuiltinResource(std::string_view type, std::string_view name) {
  for (const BuiltinItem& item : BuiltinItems()) {
    if (SameIgnoringCase(item.type, type) && SameIgnoringCase(item.name, name)) {
      return {reinterpret_cast<const std::uint8_t*>(item.begin),
              static_cast<std::size_t>(item.end - item.begin)};
    }
  }
  throw Exception("Resource " + std::string(name) + " not found");
}

}  // namespace quillane
