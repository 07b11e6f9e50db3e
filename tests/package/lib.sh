# shellcheck shell=bash disable=SC2034 # the packages' facts are for the steps
# What the package steps (tests/package/*_steps.sh, each a program that
# scripts/test-package runs) and scripts/test-package share: the packages'
# names and the files they hold, fail (scripts/lib/steps.sh) and two checks.
# Each step takes one argument, the folder SHARED that scripts/test-package
# fills before the steps that use it run:
#   SHARED/options        every option `quillane-cli --help` names, one a line
#   SHARED/deb/           the Debian package's files, unpacked
#   SHARED/run/original.smc, SHARED/run/built.smc
#                         an image and what the built quillane-cli makes of it
# and where a step keeps what it writes. The steps that run a window or Wine
# (apt, zip) get scripts/wine-env's environment, with Wine and an X display
# running.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=scripts/lib/steps.sh
source "$root/scripts/lib/steps.sh"

build="$root/build-package"
version="$(sed -n 's/^project(Quillane VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
deb_name="quillane_${version}_$(dpkg --print-architecture).deb"
zip_name="Quillane-$version-win32.zip"
deb="$root/dist/$deb_name"
zip="$root/dist/$zip_name"
appstream_id="org.quillane.Quillane"
icon_sizes=(16 24 32 48 64 128 256)
expected_files=(usr/bin/quillane usr/bin/quillane-cli usr/share/applications/quillane.desktop
  "usr/share/metainfo/$appstream_id.metainfo.xml"
  usr/share/man/man1/quillane.1.gz usr/share/man/man1/quillane-cli.1.gz
  usr/share/doc/quillane/copyright usr/share/doc/quillane/changelog.Debian.gz
  usr/share/doc/quillane/readme.txt usr/share/icons/hicolor/scalable/apps/quillane.svg
  usr/share/bash-completion/completions/quillane-cli)
for size in "${icon_sizes[@]}"; do
  expected_files+=("usr/share/icons/hicolor/${size}x$size/apps/quillane.png")
done

# step_begin SHARED: sets tmp, the folder the steps share, and tree, the
# Debian package's files in it.
step_begin() {
  (($# == 1)) || fail "usage: $(basename "$0") SHARED"
  tmp="$1"
  tree="$tmp/deb"
}

# Fails unless the text on standard input names every option of --help; $1
# says which text it is.
names_every_option() {
  local text option
  text="$(cat)"
  while read -r option; do
    grep -qF -- "$option" <<<"$text" || fail "$1 does not name $option"
  done <"$tmp/options"
}

# Reads "MODE NAME" lines and fails, with $1 saying where, unless every
# folder and every program (a NAME matching the pattern $2) is 0755 and
# every other file 0644.
standard_modes() {
  local wrong
  wrong="$(awk -v programs="$2" '{
    if ($1 ~ /^d/) want = "drwxr-xr-x"; else if ($2 ~ programs) want = "-rwxr-xr-x"; else want = "-rw-r--r--"
    if ($1 != want) print $1, $2 }')"
  [[ -z "$wrong" ]] || fail "modes that are not standard in $1: $wrong"
}
