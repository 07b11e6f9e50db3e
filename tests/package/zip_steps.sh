#!/usr/bin/env bash
# Step "zip" of scripts/test-package: the Windows zip: one folder
# Quillane-<version>/ with its four files, text with Windows line endings,
# 32-bit x86 programs with ASLR, DEP and DLLs from the system folder only
# (tests/win32/pe_header.sh); unzipped into a folder whose name has a space and
# letters outside the ANSI code page, and quillane-cli.exe run from there on
# an image: under Wine, or where this machine can't run 32-bit code the zip's
# own programs in the 32-bit x86 machine (QUILLANE_WIN32_VM=0: the 64-bit
# twin's quillane-cli.exe in place of the zip's, on this machine).
#   tests/package/zip_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

# shellcheck source=tests/win32/pe_header.sh
source "$root/tests/win32/pe_header.sh"

echo "== The Windows zip"
folder="Quillane-$version"
listing="$(unzip -Z1 "$zip" | grep -v '/$' | sort | tr '\n' ' ')"
[[ "$listing" == "$folder/LICENSE.txt $folder/Quillane.exe $folder/quillane-cli.exe $folder/readme.txt " ]] ||
  fail "the zip holds: $listing"
unzip -Z1 "$zip" | grep -qv "^$folder/" && fail "the zip holds files outside $folder/"
for text in readme.txt LICENSE.txt; do
  unzip -p "$zip" "$folder/$text" >"$tmp/$text"
  lines="$(tr -cd '\n' <"$tmp/$text" | wc -c)"
  if ((lines == 0)) || [[ "$(grep -c $'\r$' "$tmp/$text")" != "$lines" ]] ||
    [[ "$(tr -cd '\r' <"$tmp/$text" | wc -c)" != "$lines" ]]; then
    fail "$text does not have Windows line endings throughout"
  fi
  ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$tmp/$text" || fail "$text is not plain ASCII text"
done
names_every_option "readme.txt" <"$tmp/readme.txt"
for exe in Quillane.exe quillane-cli.exe; do
  unzip -p "$zip" "$folder/$exe" >"$tmp/$exe"
  i686-w64-mingw32-objdump -f "$tmp/$exe" | grep -q 'file format pei-i386' ||
    fail "$exe in the zip is not a 32-bit x86 program"
  # Stripped for the zip, they keep their protections and load configuration.
  check_pe_header "$tmp/$exe"
done
zipinfo "$zip" | awk 'NF >= 9 && $1 ~ /^[-d]/ { print $1, $NF }' | standard_modes "the zip" '\.exe$'
echo "One folder $folder/ with its four files, standard modes; text for Windows; 32-bit x86 programs" \
  "with ASLR, DEP and DLLs from the system's folder only"

work="$QUILLANE_WINE_BUILD/package-tests"
unzipped="$work/Quillane zip Квиллейн 鳥の詩"
rm -rf "$work"
mkdir -p "$unzipped"
unzip -q "$zip" -d "$unzipped"
cli="$unzipped/$folder/quillane-cli.exe"
cp "$tmp/run/original.smc" "$unzipped/$folder/ff6.smc"
if [[ "$QUILLANE_WINE_ARCH" == win64 && "${QUILLANE_WIN32_VM:-1}" != 0 ]]; then
  echo "-- This machine can't run 32-bit x86 code: the zip's own programs run in the 32-bit x86 machine"
  "$root/scripts/install-win32-deps" vm
  "$root/scripts/vm-i386/test-zip" "$unzipped/$folder" "$tmp/out" ||
    fail "the zip's programs in the 32-bit x86 machine; quillane-cli.exe said: $(cat "$tmp/out")"
else
  if [[ "$QUILLANE_WINE_ARCH" == win64 ]]; then
    (cd "$root" && cmake --preset win64 >/dev/null && cmake --build --preset win64 --target quillane-cli)
    echo "-- This machine can't run 32-bit x86 code: the 64-bit twin's quillane-cli.exe" \
      "($QUILLANE_WINE_BUILD) is copied into the unzipped folder and run in place of the zip's"
    cp "$QUILLANE_WINE_BUILD/quillane-cli.exe" "$cli"
  else
    echo "-- This machine runs 32-bit x86 code: the zip's quillane-cli.exe runs under Wine here"
  fi
  (cd "$unzipped/$folder" && "$WINE" "$cli" --all --backup) >"$tmp/out" 2>"$tmp/err" ||
    fail "quillane-cli.exe failed: $(cat "$tmp/out" "$tmp/err")"
  # Standard error holds the note that the random image is none the patches
  # are made for (unless a patch stands in it by chance).
fi
[[ "$(tr -d '\r' <"$tmp/out")" == "ff6.smc patched succesfully" ]] ||
  fail "quillane-cli.exe said: $(cat "$tmp/out")"
cmp "$unzipped/$folder/ff6.smc" "$tmp/run/built.smc" || fail "the image is not the expected one"
cmp "$unzipped/$folder/ff6.smc.BAK" "$tmp/run/original.smc" || fail "the backup is not the original"
echo "quillane-cli.exe patched ff6.smc in \"$unzipped/$folder\""
