# shellcheck shell=bash
# Sourced by the steps that check the Windows programs' headers (step
# "programs" of scripts/test-win32, step "zip" of scripts/test-package):
# a small reader of PE images, and check_pe_header. Uses fail.

# The unsigned little-endian number of $3 bytes at offset $2 of the file $1.
pe_number() { od -An -tu"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }

# The file offset of the relative virtual address $2 in the image $1, from
# its section table; fails for an address in no section's data.
pe_offset() {
  local image="$1" rva="$2" header table count index entry start size
  header="$(pe_number "$image" 60 4)"
  count="$(pe_number "$image" $((header + 6)) 2)"
  table=$((header + 24 + $(pe_number "$image" $((header + 20)) 2)))
  for ((index = 0; index < count; index++)); do
    entry=$((table + index * 40))
    start="$(pe_number "$image" $((entry + 12)) 4)"
    size="$(pe_number "$image" $((entry + 16)) 4)"
    if ((rva >= start && rva < start + size)); then
      echo $((rva - start + $(pe_number "$image" $((entry + 20)) 4)))
      return 0
    fi
  done
  echo "address $rva lies in none of the $count sections" >&2
  return 1
}

# Checks the header of the 32-bit Windows program $1: its DllCharacteristics
# hold every protection of the table below, it has the relocations that
# ASLR needs, and its load configuration has the system's folder alone as
# the place for the DLLs it imports.
check_pe_header() {
  local exe="$1" name header optional characteristics directories flag mask
  name="$(basename "$exe")"
  header="$(pe_number "$exe" 60 4)"
  [[ "$(od -An -c -j "$header" -N 4 "$exe" | tr -d ' ')" == 'PE\0\0' ]] || fail "$name is not a PE image"
  optional=$((header + 24))
  [[ "$(pe_number "$exe" "$optional" 2)" == 267 ]] || fail "$name is not a 32-bit (PE32) image"
  characteristics="$(pe_number "$exe" $((optional + 70)) 2)"
  while read -r flag mask; do
    ((characteristics & mask)) ||
      fail "$name lacks $flag in its DllCharacteristics ($(printf '%#06x' "$characteristics"))"
  done <<'TABLE'
DYNAMIC_BASE 0x0040
NX_COMPAT 0x0100
NO_SEH 0x0400
TABLE
  directories=$((optional + 96))
  (($(pe_number "$exe" $((directories + 5 * 8 + 4)) 4) > 0)) ||
    fail "$name has no base relocations, so it can't be placed at a random address"

  local config_rva config_size config struct_size dependent
  config_rva="$(pe_number "$exe" $((directories + 10 * 8)) 4)"
  config_size="$(pe_number "$exe" $((directories + 10 * 8 + 4)) 4)"
  ((config_rva > 0 && config_size >= 64)) ||
    fail "$name has no load configuration (entry at $config_rva, $config_size bytes)"
  config="$(pe_offset "$exe" "$config_rva")" || fail "$name's load configuration is outside its sections"
  struct_size="$(pe_number "$exe" "$config" 4)"
  # DependentLoadFlags: the 16 bits at offset 54 of a 32-bit configuration.
  ((struct_size >= 56)) || fail "$name's load configuration is $struct_size bytes, too short"
  dependent="$(pe_number "$exe" $((config + 54)) 2)"
  ((dependent == 0x800)) ||
    fail "$name's DependentLoadFlags are $(printf '%#x' "$dependent"), not the system folder's (0x800)"

  # The search for DLLs loaded at run time is set by SetDefaultDllDirectories,
  # looked up by name where an old system lacks it, or imported.
  grep -aq SetDefaultDllDirectories "$exe" ||
    fail "$name neither imports nor looks up SetDefaultDllDirectories"
}
