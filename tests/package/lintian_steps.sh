#!/usr/bin/env bash
# Step "lintian" of scripts/test-package: lintian shows no error, and
# docs/packaging.md explains every warning it gives.
#   tests/package/lintian_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "-- lintian"
lintian --fail-on error --no-tag-display-limit "$deb" | tee "$tmp/lintian" ||
  fail "lintian found errors"
while read -r tag; do
  grep -qF "\`$tag\`" "$root/docs/packaging.md" ||
    fail "lintian warns $tag, which docs/packaging.md doesn't explain"
done < <(sed -n 's/^W: [^ ]* \([a-z0-9-]*\).*/\1/p' "$tmp/lintian" | sort -u)
