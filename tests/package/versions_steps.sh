#!/usr/bin/env bash
# Step "versions" of scripts/test-package: the package, its newest changelog
# entry, its newest release in the metainfo and the desktop entry's name all
# carry the project's version; the metainfo's launchable is the package's
# desktop entry.
#   tests/package/versions_steps.sh SHARED
# SHARED is the folder of what the steps share (tests/package/lib.sh).
set -euo pipefail

# shellcheck source=tests/package/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
step_begin "$@"

echo "== The Debian package: versions"
package_version="$(dpkg-deb -f "$deb" Version)"
[[ "${package_version%-*}" == "$version" ]] || fail "package version $package_version, project $version"
zcat "$tree/usr/share/doc/quillane/changelog.Debian.gz" >"$tmp/changelog"
changelog_version="$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)"
[[ "$changelog_version" == "$package_version" ]] ||
  fail "the changelog's newest entry is $changelog_version, the package $package_version"
metainfo="$tree/usr/share/metainfo/$appstream_id.metainfo.xml"
release="$(grep -o -m1 '<release version="[^"]*"' "$metainfo")"
[[ "$release" == "<release version=\"$version\"" ]] || fail "the metainfo's newest release: $release"
# Software centres start the application through the entry the metainfo names.
launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
[[ -n "$launchable" && -f "$tree/usr/share/applications/$launchable" ]] ||
  fail "the metainfo's launchable \"$launchable\" is no desktop entry of the package"
while read -r number; do
  [[ "$number" == "$version" ]] || fail "the desktop entry's name shows version $number"
done < <(sed -n 's/^Name=//p' "$tree/usr/share/applications/quillane.desktop" | grep -oE '[0-9]+(\.[0-9]+)+')
echo "Files, Depends and versions: right ($package_version)"
