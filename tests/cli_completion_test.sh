#!/usr/bin/env bash
# quillane-cli's bash completion, loaded in bash as the shell loads it and
# called as the shell calls it, for a table of command lines:
#   tests/cli_completion_test.sh COMPLETION-FILE QUILLANE-CLI
set -euo pipefail

completion="$(realpath "$1")"
cli="$(realpath "$2")"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
touch ff6.smc ff6.smc.BAK other.sfc -- -x
mkdir roms

# shellcheck source=/dev/null
source "$completion"
[[ "$(complete -p quillane-cli)" == *"-F _quillane_cli"* ]] || fail "the file does not complete quillane-cli"

# Completes the words given (the last one is being typed) and prints the
# candidates, sorted, on one line.
candidates() {
  COMP_WORDS=(quillane-cli "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quillane_cli quillane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

# The options --help names, and the fixes --check reports on (every key
# but main and all): the completion must offer exactly those.
help_options="$("$cli" --help | sed -n 's/^  \(-h, \| *\)\(--[a-z-]*=\?\).*/\2/p' | sort | tr '\n' ' ' | sed 's/ $//')"
[[ "$help_options" == *--check* ]] || fail "no options read from --help: [$help_options]"
fix_keys="cayenne equip evade ripple vanish"

# Each case: the words typed (the last is completed) | the candidates.
cases=(
  "--|$help_options"
  "--no|--no-backup --no-fixes"
  "--ch|--check"
  "--fi|--fixes="
  "--fixes |$fix_keys"
  "--fixes e|equip evade"
  "--fixes cayenne,e|cayenne,equip cayenne,evade"
  "--fixes equip,cayenne,|equip,cayenne,evade equip,cayenne,ripple equip,cayenne,vanish"
  "--fixes = r|ripple"
  "--fixes =|$fix_keys"
  "--fixes=va|--fixes=vanish"
  "--fix v|vanish"
  "--output |-x ff6.smc ff6.smc.BAK other.sfc roms"
  "--output o|other.sfc"
  "--output=ff6|--output=ff6.smc --output=ff6.smc.BAK"
  "--all ff|ff6.smc ff6.smc.BAK"
  "--check r|roms"
  "--no-backup -- -|-x"
  "--check |-x ff6.smc ff6.smc.BAK other.sfc roms"
)
for case in "${cases[@]}"; do
  typed="${case%%|*}" want="${case#*|}"
  read -r -a words <<<"$typed"
  [[ "$typed" == *" " ]] && words+=("")
  got="$(candidates "${words[@]}")"
  [[ "$got" == "$want" ]] || fail "quillane-cli $typed<Tab> offers [$got], not [$want]"
done

# The fixes the program knows are the ones offered (any file of 32 KiB or
# more is reported on; the program itself will do).
report_keys="$("$cli" --check "$cli" 2>/dev/null | sed -n 's/^\([a-z]*\): .*applied.*/\1/p' | grep -vx 'main\|all' | tr '\n' ' ' | sed 's/ $//')"
[[ "$report_keys" == "$fix_keys" ]] || fail "quillane-cli knows the fixes [$report_keys], the completion [$fix_keys]"

if ((failures > 0)); then
  echo "$failures completion case(s) failed" >&2
  exit 1
fi
echo "bash completion: ${#cases[@]} command lines complete as expected"
