#!/usr/bin/env bash
# The Windows programs and the release files beside them:
# - each program, as built and as shipped, keeps ASLR with high entropy (DYNAMIC_BASE,
#   HIGH_ENTROPY_VA) and DEP (NX_COMPAT), carries no time of its own, has the stack protector
#   built in and needs no DLL beyond Windows' own (the compiler's runtimes are linked in);
# - the shipped programs are stripped, and the zip holds exactly the staged files, byte for byte
#   (the installer is built from the same ones);
# - SHA256SUMS matches the zip and the installer.
#
#   release_test.sh BUILD_DIR STAGE_DIR ZIP PROGRAM.exe...
set -euo pipefail
build=$1
stage=$2
zip=$3
shift 3
objdump=x86_64-w64-mingw32-objdump
for tool in "$objdump" x86_64-w64-mingw32-nm unzip sha256sum; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing (tools/install-deps.sh --with-tests --with-windows)" >&2; exit 1; }
done
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

for program in "$@"; do
  name=$(basename "$program")
  # The stack protector's guard check is linked from libssp: its symbol is in the unstripped program.
  symbols=$(x86_64-w64-mingw32-nm "$program")
  grep -q ' __stack_chk_fail$' <<<"$symbols" || fail "$name: no stack protector"
  for copy in "$program" "$stage/$name"; do
    [ -f "$copy" ] || { fail "$copy is missing"; continue; }
    headers=$("$objdump" -p "$copy")
    for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
      grep -qE "^[[:space:]]+$flag\$" <<<"$headers" || fail "$copy: no $flag"
    done
    # No link time in a built program; the commit's time in a shipped one (strip writes one).
    want='Thu Jan  1 00:00:00 1970'
    [ "$copy" = "$program" ] || want=$(TZ=UTC date -d "@$(cat "$stage/../source_date_epoch")" '+%a %b %e %H:%M:%S %Y')
    stamp=$(TZ=UTC "$objdump" -p "$copy" | sed -n 's/^Time\/Date[[:space:]]*//p')
    [ "$stamp" = "$want" ] || fail "$copy: the header's time is '$stamp', not '$want'"
    # Only Windows' own DLLs: no runtime of the compiler (libssp, libstdc++, libgcc, winpthread).
    while read -r dll; do
      case "${dll,,}" in
        lib*.dll) fail "$copy needs $dll" ;;
      esac
    done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
  done
  if grep -q '\.debug_' <<<"$("$objdump" -h "$stage/$name")"; then
    fail "the shipped $name is not stripped"
  fi
done

listed=$(unzip -Z1 "$zip" | LC_ALL=C sort)
staged=$(cd "$stage/.." && find "$(basename "$stage")" -type f | LC_ALL=C sort)
[ "$listed" = "$staged" ] || fail "the zip holds '$listed', the staged files are '$staged'"
while read -r entry; do
  unzip -p "$zip" "$entry" | cmp -s - "$stage/../$entry" || fail "$entry in the zip differs from the staged one"
done <<<"$listed"

(cd "$build" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not match the release files"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "All release checks passed"
