// Where a Windows program of ours looks for the DLLs it loads.
#pragma once

namespace quillane::win32 {

/// Makes the process load DLLs from the system's folder only, never from
/// the folder the program lies in nor from the current one: users unzip
/// the programs anywhere, Downloads among them, where a DLL named like
/// one the system's dialogs load by name would otherwise be taken first.
/// Called first thing in each program, before any DLL is loaded at run
/// time. Where the system lacks SetDefaultDllDirectories (Vista, and
/// Windows 7 without its update), the current folder alone is taken out.
/// The DLLs the program imports are kept to the system's folder by its
/// load configuration (see library_search-win32.cpp) from Windows 10
/// version 1607 on; before that the system's own list of known DLLs
/// covers those it imports.
void LoadLibrariesFromSystemOnly();

}  // namespace quillane::win32
