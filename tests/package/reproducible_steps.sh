# shellcheck shell=bash disable=SC2154 # root, build, tmp, version, deb, tree, zip...: scripts/test-package's
# Step "reproducible" of scripts/test-package: two builds of the packages, the
# second under umask 002, another time zone and another locale, give the same
# bytes.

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
