// Built-in data on Windows: resources of the running executable. The
// system matches resource names without regard to letter case.
#include <windows.h>

#include "platform/resources.h"
#include "platform/unicode-win32.h"

namespace quillane {

std::span<const std::uint8_t> FindBuiltinResource(std::string_view type, std::string_view name) {
  const std::wstring wideType = win32::Widen(type);
  const std::wstring wideName = win32::Widen(name);
  HMODULE self = ::GetModuleHandleW(nullptr);
  HRSRC info =
      wideName.empty() ? nullptr : ::FindResourceW(self, wideName.c_str(), wideType.c_str());
  HGLOBAL loaded = info ? ::LoadResource(self, info) : nullptr;
  const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
  if (!bytes) throw Exception("Resource " + std::string(name) + " not found");
  return {static_cast<const std::uint8_t*>(bytes), ::SizeofResource(self, info)};
}

}  // namespace quillane
