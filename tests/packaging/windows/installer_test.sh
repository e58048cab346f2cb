#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix: a silent install puts the programs into
# %LOCALAPPDATA%\Programs\Corvane, the Start-menu shortcut (working in the user's Documents), the
# .cv3 file type with its icon and "open" verb and the verb on every file under
# HKCU\Software\Classes, and the uninstall entry with its size and language; a silent uninstall
# leaves the user's classes as they were before, keeps a file the user left in the folder, and
# keeps a .cv3 type and a file verb of another program.
#
#   bash tests/packaging/windows/installer_test.sh INSTALLER.exe [STAGE_DIR]
#
# With STAGE_DIR (the files of the zip), the installed programs must be those, byte for byte.
set -euo pipefail
installer=$(realpath "$1")
stage=${2:-}
scratch=$(mktemp -d /var/tmp/corvane-installer.XXXXXX)
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all LANG=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAILED: $*" >&2; exit 1; }
# Runs a Windows program and waits until every process of the prefix has ended (an uninstaller
# hands over to a copy of itself and returns at once).
run() {
  wine "$@" >/dev/null 2>&1 || true
  wineserver -w
}
# The value of a registry key's entry ("" for its default value), or nothing when it is missing.
reg_value() {
  local key=$1 name=$2 out
  if [ -z "$name" ]; then
    out=$(wine reg query "$key" /ve 2>/dev/null) || return 1
  else
    out=$(wine reg query "$key" /v "$name" 2>/dev/null) || return 1
  fi
  printf '%s\n' "$out" | tr -d '\r' | awk -F'    ' 'NF >= 4 { print $4 }' | head -1
}
has_key() { wine reg query "$1" >/dev/null 2>&1; }
# What is below a registry key, as text (the key itself, which a fresh prefix may lack, left out).
reg_dump() {
  rm -f "$scratch/dump.reg"
  wine reg export "$1" "$(winepath -w "$scratch/dump.reg" 2>/dev/null)" /y >/dev/null 2>&1 || true
  [ -f "$scratch/dump.reg" ] || return 0
  iconv -f UTF-16 -t UTF-8 "$scratch/dump.reg" | tr -d '\r' |
    grep -vxF -e 'Windows Registry Editor Version 5.00' -e "[${1/HKCU/HKEY_CURRENT_USER}]" -e '' ||
    true
}
# The working folder a shortcut (.lnk) names, or nothing.
shortcut_folder() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 20)[0]
at = 76
if flags & 0x1:  # the target's item list
    at += 2 + struct.unpack_from("<H", data, at)[0]
if flags & 0x2:  # the target's link information
    at += struct.unpack_from("<I", data, at)[0]
unicode = flags & 0x80
for bit in (0x4, 0x8, 0x10):  # name, relative path, working folder, in that order
    if not flags & bit:
        continue
    count = struct.unpack_from("<H", data, at)[0]
    size = count * (2 if unicode else 1)
    text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "latin-1")
    at += 2 + size
    if bit == 0x10:
        print(text.rstrip("\0"))
PY
}
unix_path() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r"')" 2>/dev/null; }

# Every Wine command's output goes to /dev/null or to this script: a Wine server they start never
# holds the test's own output open.
wineboot -i >/dev/null 2>&1
wineserver -w

classes='HKCU\Software\Classes'
reg_dump "$classes" >"$scratch/classes-before.txt"
run "$installer" /S

programs=$(unix_path '%LOCALAPPDATA%\Programs\Corvane')
start_menu=$(unix_path '%APPDATA%\Microsoft\Windows\Start Menu\Programs')
for file in corvane.exe uninstall.exe LICENSE.txt; do
  [ -f "$programs/$file" ] || fail "$file is not installed in $programs"
done
[ -f "$start_menu/Corvane.lnk" ] || fail "no Start-menu shortcut in $start_menu"
# Started from the Start menu, the window lists the user's Documents, not its own program files.
documents=$(wine cmd /c echo '%USERPROFILE%\Documents' 2>/dev/null | tr -d '\r')
working=$(shortcut_folder "$start_menu/Corvane.lnk")
[ "${working,,}" = "${documents,,}" ] ||
  fail "the shortcut works in '$working', not in the Documents folder '$documents'"
if [ -n "$stage" ]; then
  for file in corvane.exe corvane-cli.exe; do
    [ ! -f "$stage/$file" ] || cmp -s "$stage/$file" "$programs/$file" ||
      fail "the installed $file is not the one of the zip"
  done
fi

[ "$(reg_value "$classes\\.cv3" '')" = "Corvane.cv3" ] || fail ".cv3 does not name Corvane.cv3"
command=$(reg_value "$classes\\Corvane.cv3\\shell\\open\\command" '')
case "$command" in
  *'\Programs\Corvane\corvane.exe" "%1"') ;;
  *) fail "unexpected open command: $command" ;;
esac
case "$(reg_value "$classes\\Corvane.cv3\\DefaultIcon" '')" in
  *'corvane.exe",0') ;;
  *) fail "no icon for .cv3 files" ;;
esac
# Every file's right-click menu starts the window with that file, as the command line does.
file_verb="$classes\\*\\shell\\Corvane"
[ "$(reg_value "$file_verb" '')" = "Encrypt/decrypt with Corvane" ] ||
  fail "the right-click verb reads '$(reg_value "$file_verb" '')'"
command=$(reg_value "$file_verb\\command" '')
case "$command" in
  '"'*'\Programs\Corvane\corvane.exe" "%1"') ;;
  *) fail "unexpected right-click command: $command" ;;
esac
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane'
[ "$(reg_value "$uninstall_key" DisplayName)" = "Corvane" ] || fail "no uninstall entry"
# Settings > Apps shows EstimatedSize, in KiB: about what the folder holds.
size=$(reg_value "$uninstall_key" EstimatedSize)
folder_kib=$(du -sk "$programs" | cut -f1)
[[ $size == 0x* ]] && [ $((size)) -gt $((folder_kib / 2)) ] && [ $((size)) -le $((folder_kib * 2)) ] ||
  fail "EstimatedSize is '$size' for a folder of $folder_kib KiB"
# The uninstaller takes the language chosen at install from here (English: 1033).
[ "$(reg_value "$uninstall_key" 'Installer Language')" = 1033 ] ||
  fail "the install language is not kept for the uninstaller"
has_key 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Corvane' &&
  fail "the installer wrote to the machine's keys"
echo "installed: files, shortcut, .cv3 type, right-click verb and uninstall entry present"

# The user leaves a file in the folder; the uninstaller must not take it.
echo "notes" >"$programs/notes.txt"
run "$programs/uninstall.exe" /S

for file in corvane.exe corvane-cli.exe README.md LICENSE.txt uninstall.exe; do
  [ ! -e "$programs/$file" ] || fail "$file is still there after uninstalling"
done
[ -f "$programs/notes.txt" ] || fail "the uninstaller removed the user's file"
[ ! -e "$start_menu/Corvane.lnk" ] || fail "the shortcut is still there"
has_key "$classes\\Corvane.cv3" && fail "the Corvane.cv3 type is still registered"
has_key "$classes\\.cv3" && fail "the .cv3 extension is still registered"
has_key "$uninstall_key" && fail "the uninstall entry is still there"
has_key "$file_verb" && fail "the right-click verb is still there"
# Nothing of Corvane is left under the user's classes, not even an empty key above the verb.
reg_dump "$classes" >"$scratch/classes-after.txt"
diff -u "$scratch/classes-before.txt" "$scratch/classes-after.txt" >&2 ||
  fail "the uninstaller left the user's classes otherwise than it found them"
echo "uninstalled: all removed, the user's file kept"

# Installed again, then another program takes the .cv3 type over: uninstalling Corvane leaves the
# other program's association alone, and the folder goes once it is empty.
rm "$programs/notes.txt"
# Another program has a verb on every file too: it keeps it.
wine reg add "$classes\\*\\shell\\Other\\command" /ve /d 'other.exe "%1"' /f >/dev/null 2>&1
# This time in French, as on a French Windows: the right-click verb reads so, and the language is
# kept for the uninstaller (French: 1036).
env LC_ALL=fr_FR.UTF-8 wine "$installer" /S >/dev/null 2>&1 || true
wineserver -w
# reg query writes in the console's code page; an export is UTF-16, whatever the locale.
wine reg export "$file_verb" "$(winepath -w "$scratch/verb.reg" 2>/dev/null)" /y >/dev/null 2>&1
label=$(iconv -f UTF-16 -t UTF-8 "$scratch/verb.reg" | tr -d '\r' | sed -n 's/^@="\(.*\)"$/\1/p' | head -1)
[ "$label" = "Crypter/Décrypter avec Corvane" ] || fail "the French right-click verb reads '$label'"
[ "$(reg_value "$uninstall_key" 'Installer Language')" = 1036 ] ||
  fail "the French install language is not kept for the uninstaller"
wine reg add "$classes\\.cv3" /ve /d Other.Viewer /f >/dev/null 2>&1
run "$programs/uninstall.exe" /S
[ "$(reg_value "$classes\\.cv3" '')" = "Other.Viewer" ] || fail "the other program's type was removed"
[ "$(reg_value "$classes\\*\\shell\\Other\\command" '')" = 'other.exe "%1"' ] ||
  fail "the other program's file verb was removed"
has_key "$file_verb" && fail "the right-click verb is still there"
[ ! -e "$programs" ] || fail "the empty folder is still there"
echo "installed in French, then uninstalled after another program took .cv3 over: its association and its file verb kept"
