// The table of data items that the build links into the executable on
// systems without native resources.
#pragma once

#include <cstddef>
#include <span>

namespace quillane {

/// One item built into the executable: its type, its name in capitals, and its bytes.
struct BuiltinItem {
  const char* type;
  const char* name;
  const unsigned char* begin;
  const unsigned char* end;
};

/// Every item the build embedded; generated at build time.
std::span<const BuiltinItem> BuiltinItems();

}  // namespace quillane
