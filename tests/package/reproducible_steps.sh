#!/usr/bin/env bash
# Step "reproducible" of scripts/test-package: two builds of the packages, the
# second under umask 002, another time zone and another locale, give the same
# bytes.
#   tests/package/reproducible_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "== Two builds of the packages"
(umask 022 && TZ=UTC LC_ALL=C.UTF-8 "$root/scripts/package")
mkdir -p "$tmp/first"
cp "$deb" "$zip" "$tmp/first/"
# The same sources again, by a builder with another umask, clock and language.
(umask 002 && TZ=Pacific/Kiritimati LC_ALL=POSIX "$root/scripts/package")
for package in "$deb_name" "$zip_name"; do
  cmp "$tmp/first/$package" "$root/dist/$package" ||
    fail "$package differs between a build under umask 022 (UTC) and one under umask 002 (UTC+14)"
done
echo "Both builds gave the same bytes: $deb_name, $zip_name"
