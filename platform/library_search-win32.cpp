#include "platform/library_search-win32.h"

#include <windows.h>

namespace {

constexpr IMAGE_LOAD_CONFIG_DIRECTORY LoadConfiguration() {
  IMAGE_LOAD_CONFIG_DIRECTORY config{};
  config.Size = sizeof config;
  config.Reserved1 = LOAD_LIBRARY_SEARCH_SYSTEM32;  // DependentLoadFlags
  return config;
}

}  // namespace

/// The program's load configuration. The system reads it while loading the
/// program, before any of its code runs, hence set at compile time. Its one
/// setting: the DLLs the program imports are looked for in the system's
/// folder only. It stands in a section of its own, which
/// cmake/set-load-config points the image header's entry at (a linker that
/// knows this name does so itself); each program names the symbol to the
/// linker, so that it is kept although no code refers to it.
extern "C" constinit const IMAGE_LOAD_CONFIG_DIRECTORY _load_config_used
    __attribute__((section(".loadcfg"))) = LoadConfiguration();

namespace quillane::win32 {

void LoadLibrariesFromSystemOnly() {
  // Looked up: Vista and an unpatched Windows 7 lack it.
  using SetDefaults = BOOL WINAPI(DWORD);
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  auto* set_defaults = kernel32 ? reinterpret_cast<SetDefaults*>(reinterpret_cast<void*>(
                                      ::GetProcAddress(kernel32, "SetDefaultDllDirectories")))
                                : nullptr;
  if (set_defaults && set_defaults(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  ::SetDllDirectoryW(L"");
}

}  // namespace quillane::win32
