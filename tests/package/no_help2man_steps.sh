#!/usr/bin/env bash
# Step "no-help2man" of scripts/test-package: without help2man a build still
# works, but installing (and so packaging) stops and says why instead of
# leaving quillane-cli(1) out.
#   tests/package/no_help2man_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- Packaging without help2man"
no_help2man="$tmp/no-help2man"
cmake -S "$root" -B "$no_help2man" -DQUILLANE_WITH_QT=OFF -DQUILLANE_BUILD_TESTS=OFF \
  -DQUILLANE_BUILD_BENCH=OFF -DQUILLANE_HELP2MAN="$tmp/none/help2man" >"$tmp/no-help2man.log" 2>&1 ||
  fail "configuring without help2man: $(cat "$tmp/no-help2man.log")"
cmake --build "$no_help2man" -j"$(nproc)" >>"$tmp/no-help2man.log" 2>&1 ||
  fail "a build without help2man failed: $(cat "$tmp/no-help2man.log")"
if (cd "$no_help2man" && cpack -G DEB) >"$tmp/no-help2man.log" 2>&1; then
  fail "without help2man, CPack made a package"
fi
grep -q "quillane-cli(1) is made by help2man" "$tmp/no-help2man.log" ||
  fail "without help2man, CPack failed without saying why: $(cat "$tmp/no-help2man.log")"
[[ -z "$(find "$no_help2man/dist" -name '*.deb' 2>/dev/null)" ]] || fail "a package was left behind"
echo "Without help2man the build works and packaging stops, saying why"
