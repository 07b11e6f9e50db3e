# shellcheck shell=bash disable=SC2154 # root, build, tmp, version, deb, tree, zip...: scripts/test-package's
# Step "lintian" of scripts/test-package: lintian shows no error, and
# docs/packaging.md explains every warning it gives.

echo "-- lintian"
lintian --fail-on error --no-tag-display-limit "$deb" | tee "$tmp/lintian" ||
  fail "lintian found errors"
while read -r tag; do
  grep -qF "\`$tag\`" "$root/docs/packaging.md" ||
    fail "lintian warns $tag, which docs/packaging.md doesn't explain"
done < <(sed -n 's/^W: [^ ]* \([a-z0-9-]*\).*/\1/p' "$tmp/lintian" | sort -u)
