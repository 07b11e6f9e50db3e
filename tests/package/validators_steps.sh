#!/usr/bin/env bash
# Step "validators" of scripts/test-package: desktop-file-validate,
# appstreamcli, man --warnings; the manual page and readme.txt name every
# option of --help, and the page shows every line a patch run prints.
#   tests/package/validators_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- desktop-file-validate, appstreamcli, man"
desktop-file-validate "$tree/usr/share/applications/quillane.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$tree/usr/share/metainfo/$appstream_id.metainfo.xml" ||
  fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$tree" || fail "appstreamcli validate-tree"
for page in "$tree"/usr/share/man/man1/*.1.gz; do
  warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [[ -z "$warnings" ]] || fail "man warns on $(basename "$page"): $warnings"
done
# Options are written \-\- in man's markup.
zcat "$tree/usr/share/man/man1/quillane-cli.1.gz" | sed 's/\\-/-/g' >"$tmp/quillane-cli.1"
names_every_option "quillane-cli(1)" <"$tmp/quillane-cli.1"
names_every_option "readme.txt" <"$tree/usr/share/doc/quillane/readme.txt"
zcat "$tree/usr/share/man/man1/quillane.1.gz" | grep -qF /usr/share/doc/quillane/readme.txt ||
  fail "quillane(1) does not say where readme.txt is"
# Every line a patch run prints, with the image's name as ROM and the
# output's as FILE, is in quillane-cli(1).
mkdir "$tmp/messages"
(
  cd "$tmp/messages" || exit
  "$build/tools/make_image" headered.smc
  "$build/tools/make_image" --headerless headerless.smc
  "$build/tools/make_image" clean.smc # --no-fixes over all fixes would be refused
  "$build/quillane-cli" --all --no-backup headered.smc | sed 's/^headered\.smc /ROM /'
  "$build/quillane-cli" --all --backup headerless.smc | sed 's/^headerless\.smc /ROM /'
  "$build/quillane-cli" --no-fixes --output out.smc clean.smc | sed 's/^out\.smc /FILE /'
  "$build/quillane-cli" --all --no-backup missing.smc || true
) >"$tmp/printed" 2>&1
[[ "$(wc -l <"$tmp/printed")" == 5 ]] || fail "the patch runs printed: $(cat "$tmp/printed")"
while read -r line; do
  grep -qF -- "$line" "$tmp/quillane-cli.1" || fail "quillane-cli(1) does not show \"$line\""
done <"$tmp/printed"
echo "Desktop entry, metainfo and manual pages: valid"
