# shellcheck shell=bash disable=SC2154 # tmp, options: the script's
# Sourced by scripts/test-package: what its steps share. Uses tmp and
# options, which the script sets.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Fails unless the text on standard input names every option of --help.
names_every_option() {
  local text option
  text="$(cat)"
  while read -r option; do
    grep -qF -- "$option" <<<"$text" || fail "$1 does not name $option"
  done <"$options"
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
