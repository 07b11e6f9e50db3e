#!/usr/bin/env bash
# Step "deb-files" of scripts/test-package: the Debian package's files, the
# icon at every size, their modes (in the .deb and from `cmake --install`
# under umask 002) and Depends.
#   tests/package/deb_files_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "== The Debian package: files and modes"
for file in "${expected_files[@]}"; do
  [[ -f "$tree/$file" ]] || fail "the package has no /$file"
done
# Each PNG is drawn at the size its folder names.
for size in "${icon_sizes[@]}"; do
  file "$tree/usr/share/icons/hicolor/${size}x$size/apps/quillane.png" | grep -q "PNG image data, $size x $size," ||
    fail "the ${size}x$size icon is not a $size x $size PNG"
done
cmp "$tree/usr/share/icons/hicolor/scalable/apps/quillane.svg" "$root/resources/quillane.svg" ||
  fail "the scalable icon is not resources/quillane.svg"
# The packaged completion completes the packaged program: its table of
# command lines, run on the files as installed.
bash "$root/tests/cli_completion_test.sh" "$tree/usr/share/bash-completion/completions/quillane-cli" \
  "$tree/usr/bin/quillane-cli" || fail "the bash completion in the package"

{
  dpkg-deb --fsys-tarfile "$deb" | tar -tv
  dpkg-deb --ctrl-tarfile "$deb" | tar -tv
} | awk '{ print $1, $NF }' | standard_modes "the package" '^\./usr/bin/'
# The .deb's own members: dpkg-deb writes them 0644.
ar tv "$deb" | awk '{ print "-" $1, $NF }' | standard_modes "the .deb's ar archive" '^$'

# `cmake --install` by a builder with umask 002 installs the same files, as
# the package has them and with the same modes.
prefix="$tmp/prefix"
(umask 002 && cmake --install "$build" --prefix "$prefix" >/dev/null) || fail "cmake --install"
find "$prefix" -mindepth 1 -printf '%M %P\n' | standard_modes "cmake --install under umask 002" '^bin/'
for file in "${expected_files[@]}"; do
  [[ -f "$prefix/${file#usr/}" ]] || fail "cmake --install gave no ${file#usr/}"
done
echo "Files and their modes: standard, in the package and from cmake --install"
depends="$(dpkg-deb -f "$deb" Depends)"
# libnettle8 is loaded by name where a SHA-1 is asked, so only the package
# can name it.
for library in libc6 libstdc++6 libqt6core6 libqt6widgets6 libnettle8; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
