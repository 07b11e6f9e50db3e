#!/usr/bin/env bash
# Step "programs" of scripts/test-win32: the 32-bit programs are
# self-contained (only DLLs that Windows ships), load no DLL from the folder
# they lie in, carry the system's protections in their headers, and the
# window stays small.
#   tests/win32/programs_steps.sh BUILD
# BUILD is the folder of the 32-bit build (build-win32).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=scripts/lib/steps.sh
source "$here/../../scripts/lib/steps.sh"
# shellcheck source=tests/win32/pe_header.sh
source "$here/pe_header.sh"
(($# == 1)) || fail "usage: $(basename "$0") BUILD"
build="$1"

echo "-- The 32-bit programs: self-contained, protected, and the window under 1 MiB"
for exe in "$build/ui/win32/Quillane.exe" "$build/quillane-cli.exe"; do
  i686-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-i386' ||
    fail "$(basename "$exe") is not a 32-bit x86 program"
  # Only DLLs that the system always takes from its own folder: its known
  # DLLs, and COMCTL32 as the manifest's side-by-side assembly. Any other
  # (bcrypt.dll among them) is loaded at run time by its full path.
  while read -r dll; do
    case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | shell32.dll | \
        advapi32.dll | msvcrt.dll) ;;
      *) fail "$(basename "$exe") imports $dll, which Windows may take from the program's folder" ;;
    esac
  done < <(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
  check_pe_header "$exe"
done
size="$(stat -c %s "$build/ui/win32/Quillane.exe")"
((size <= 1048576)) || fail "Quillane.exe is $size bytes, over 1 MiB"
