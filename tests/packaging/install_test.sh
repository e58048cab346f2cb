#!/usr/bin/env bash
# Installs the build into a staging folder and checks what a desktop gets from it: the exact tree,
# the desktop entry and the AppStream data through their validators, the manual pages against
# `corvane-cli --help`, the .cv3 file type and its default application as a desktop resolves them,
# and the Debian package made by CPack.
#
#   install_test.sh BUILD_DIR SOURCE_DIR WITH_WINDOW(ON|OFF)
#
# Needs desktop-file-utils, appstream, shared-mime-info, libglib2.0-bin (gio), xdg-utils, man-db
# and dpkg-dev (tools/install-deps.sh --with-tests). Every query runs offline, on the staged files only.
set -euo pipefail

build=$1
source=$2
with_window=$3
app_id=org.corvane.Corvane
mime_type=application/x-corvane-encrypted

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (tools/install-deps.sh --with-tests)" >&2; exit 1; }
  done
}
need cmake cpack dpkg-deb desktop-file-validate update-desktop-database appstreamcli \
  update-mime-database gio xdg-mime man

echo "== Staged install"
cmake --install "$build" --prefix "$stage" >"$work/install.log"

# Exactly these files, nothing more: a stray rule (an old icon name, a test program) shows here.
expected=(
  bin/corvane-cli
  share/bash-completion/completions/corvane-cli
  share/doc/corvane/README.md
  share/doc/corvane/copyright
  share/doc/corvane/screenshot.png
  share/man/man1/corvane-cli.1.gz
  share/mime/packages/$app_id.xml
)
if [ "$with_window" = ON ]; then
  expected+=(
    bin/corvane
    share/applications/$app_id.desktop
    share/icons/hicolor/128x128/apps/$app_id.png
    share/icons/hicolor/256x256/apps/$app_id.png
    share/icons/hicolor/48x48/apps/$app_id.png
    share/kio/servicemenus/$app_id.desktop
    share/man/man1/corvane.1.gz
    share/metainfo/$app_id.metainfo.xml
    share/nemo/actions/$app_id.nemo_action
  )
fi
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . -type f | sed 's|^\./||' | sort) ||
  fail "the installed tree differs from the expected one (< expected, > installed)"
for program in corvane-cli corvane; do
  [ -f "$stage/bin/$program" ] || continue
  [ -x "$stage/bin/$program" ] || fail "bin/$program is not executable"
done
version=$("$stage/bin/corvane-cli" --version) || fail "the installed corvane-cli does not run"
[[ $version == "corvane-cli "[0-9]* ]] || fail "corvane-cli --version says '$version'"

if [ "$with_window" = ON ]; then
  echo "== Desktop entry, icons, AppStream data"
  desktop=$stage/share/applications/$app_id.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  key() { sed -n "s/^$1=//p" "$desktop"; }
  [ "$(key Exec)" = "corvane %f" ] || fail "Exec is '$(key Exec)'"
  [ "$(key Icon)" = "$app_id" ] || fail "Icon is '$(key Icon)'"
  [ "$(key MimeType)" = "$mime_type;" ] || fail "MimeType is '$(key MimeType)'"
  # The window's X11 class is the application name that the program sets.
  [ "$(key StartupWMClass)" = Corvane ] || fail "StartupWMClass is '$(key StartupWMClass)'"
  for size in 48 128 256; do
    icon=$stage/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    # The PNG header's width and height, big-endian, at bytes 16 to 23.
    read -r width height < <(od -An -tu1 -j16 -N8 "$icon" |
      awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$width x $height" = "$size x $size" ] || fail "icon $size is $width x $height"
  done
  metainfo=$stage/share/metainfo/$app_id.metainfo.xml
  # Validated as a software centre takes it, with the network check: every web address the data
  # names (the screenshot's, when the packager gave one) must lead to what it promises. Without a
  # web address in it, nothing is fetched and the check runs offline.
  appstreamcli validate "$metainfo" || fail "appstreamcli validate"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream data does not launch $app_id.desktop"
  # A screenshot is named only at an https address (software centres fetch it from the web);
  # the picture itself is shipped in the documentation folder.
  while read -r address; do
    [[ $address == https://* && $address != *.example/* ]] ||
      fail "the AppStream data names the screenshot '$address'"
  done < <(sed -n 's|.*<image[^>]*>\(.*\)</image>.*|\1|p' "$metainfo")
  cmp -s "$source/docs/screenshot.png" "$stage/share/doc/corvane/screenshot.png" ||
    fail "the installed screenshot is not docs/screenshot.png"
  grep -q '<project_license>Apache-2.0</project_license>' "$metainfo" ||
    fail "the AppStream data names no Apache-2.0 licence"

  echo "== Right-click menus: Dolphin service menu, Nemo action"
  # A stub corvane records its arguments; each entry's command line is expanded as its file
  # manager does (the file's path as one argument in place of the field code) and run.
  mkdir -p "$work/stub" "$work/picked"
  printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" >"%s"\n' "$work/arguments" >"$work/stub/corvane"
  chmod +x "$work/stub/corvane"
  picked="$work/picked/it's a report (v2).pdf"
  : >"$picked"
  # The key's value inside [group] only (a service menu holds several groups).
  value() {
    awk -v group="[$2]" -v key="$3" '/^\[/ { inside = ($0 == group) }
      inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
  }
  # File | group of the command | its field code | keys of the first group that must read so
  menus=(
    "share/kio/servicemenus/$app_id.desktop|Desktop Action corvane|%f|MimeType=all/allfiles;|X-KDE-Protocols=file|X-KDE-MaxNumberOfUrls=1|Actions=corvane;"
    "share/nemo/actions/$app_id.nemo_action|Nemo Action|%F|Selection=s|Extensions=nodirs;|Dependencies=corvane;"
  )
  for row in "${menus[@]}"; do
    IFS='|' read -r file group code required <<<"$row"
    menu=$stage/$file
    top=$(sed -n '1{s/^\[\(.*\)\]$/\1/p}' "$menu")
    IFS='|' read -ra wanted <<<"$required"
    for pair in "${wanted[@]}"; do
      [ "$(value "$menu" "$top" "${pair%%=*}")" = "${pair#*=}" ] || fail "$file: ${pair%%=*} is not ${pair#*=}"
    done
    [ "$(value "$menu" "$group" Name)" = "Encrypt/decrypt with Corvane" ] || fail "$file: English label"
    [ "$(value "$menu" "$group" 'Name[fr]')" = "Crypter/Décrypter avec Corvane" ] ||
      fail "$file: French label"
    exec_line=$(value "$menu" "$group" Exec)
    read -ra words <<<"$exec_line"
    [ "${words[0]}" = corvane ] && [ "${#words[@]}" = 2 ] && [ "${words[1]}" = "$code" ] ||
      fail "$file: the command is '$exec_line'"
    command_line=()
    for word in "${words[@]}"; do
      [ "$word" = "$code" ] && command_line+=("$picked") || command_line+=("$word")
    done
    rm -f "$work/arguments"
    PATH="$work/stub:$PATH" "${command_line[@]}"
    [ "$(cat "$work/arguments" 2>/dev/null)" = "$(printf '1\n%s' "$picked")" ] ||
      fail "$file: corvane was started with '$(cat "$work/arguments" 2>/dev/null)'"
  done
fi

echo "== Licence"
copyright=$stage/share/doc/corvane/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Apache-2.0' "$copyright" || fail "the copyright file does not name Apache-2.0"

echo "== Manual pages"
for page in "$stage"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
manual=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$stage/share/man/man1/corvane-cli.1.gz" 2>/dev/null)
help=$(LC_ALL=C "$stage/bin/corvane-cli" --help)
for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
  grep -q -- "$option" <<<"$manual" || fail "corvane-cli.1 does not describe $option"
done
# The exit statuses of the help, each as an item of the page's EXIT STATUS section.
statuses=$(sed -n '/^EXIT STATUS/,/^[A-Z]/p' <<<"$manual" | grep -oE '^ +[0-9]+ ' | tr -d ' ' | sort -n | tr '\n' ' ')
help_statuses=$(grep -oE '(^|, |: )[0-9]+ [a-z]' <<<"${help#*Exit status}" | grep -oE '[0-9]+' | sort -n | tr '\n' ' ')
[ "$statuses" = "$help_statuses" ] ||
  fail "exit statuses: the page lists '$statuses', --help lists '$help_statuses'"

echo "== What corvane-cli(1) promises about outputs, against the program"
# Each row: words the page says | the command, run in a folder holding report.pdf, its
# encryption report.pdf.cv3 and a copy of that named plain | expected exit status | the folder's
# files afterwards (sorted), or "stdout=TEXT" for what the command must write there.
flat_manual=$(tr -s ' \n' ' ' <<<"$manual")
promises=(
  "report.pdf.cv3|encrypt --force report.pdf|0|plain report.pdf report.pdf.cv3"
  "gets .temp appended|decrypt plain|0|plain plain.temp report.pdf report.pdf.cv3"
  "stops with exit status 4 unless --force|decrypt report.pdf.cv3|4|plain report.pdf report.pdf.cv3"
  "no partial output behind|decrypt --password-file wrong --force report.pdf.cv3|3|plain report.pdf report.pdf.cv3"
  "no temporary file|decrypt --output - report.pdf.cv3|0|stdout=hello"
)
for row in "${promises[@]}"; do
  IFS='|' read -r words arguments want_status want <<<"$row"
  grep -qF -- "$words" <<<"$flat_manual" || fail "corvane-cli.1 no longer says '$words'"
  folder=$work/outputs
  rm -rf "$folder" && mkdir -p "$folder" && cd "$folder"
  printf 'secret' >"$work/pw" && printf 'other' >"$work/wrong"
  echo hello >report.pdf
  "$stage/bin/corvane-cli" encrypt --password-file "$work/pw" report.pdf 2>/dev/null
  cp report.pdf.cv3 plain
  read -ra words_of <<<"${arguments//--password-file wrong/--password-file $work/wrong}"
  [[ $arguments == *--password-file* ]] || words_of=("${words_of[0]}" --password-file "$work/pw" "${words_of[@]:1}")
  status=0
  stdout=$("$stage/bin/corvane-cli" "${words_of[@]}" </dev/null 2>/dev/null) || status=$?
  cd "$work"
  [ "$status" = "$want_status" ] || fail "corvane-cli $arguments: exit status $status"
  if [[ $want == stdout=* ]]; then
    [ "$stdout" = "${want#stdout=}" ] || fail "corvane-cli $arguments wrote '$stdout'"
    want="plain report.pdf report.pdf.cv3"
  fi
  [ "$(ls -A "$folder" | LC_ALL=C sort | paste -sd ' ' -)" = "$want" ] ||
    fail "corvane-cli $arguments left: $(ls -A "$folder" | paste -sd ' ' -)"
  [ "$(cat "$folder/report.pdf")" = hello ] || fail "corvane-cli $arguments damaged report.pdf"
done

echo "== Bash completion of corvane-cli"
# Each row: the words typed (the last one being completed) | the completions offered, sorted.
# Names with '[', '*' and spaces are offered as themselves, never expanded into other files
# (x[ab].cv3 would match xa.cv3, star*.cv3 starfish.cv3); a leading '-' is a file after "./" or
# after an option that takes one.
mkdir -p "$work/complete/sub" && (cd "$work/complete" &&
  touch -- a.cv3 B.CV3 "my file.cv3" notes.txt 'x[ab].cv3' xa.cv3 'star*.cv3' starfish.cv3 -lead.cv3)
all_cv3='-lead.cv3 B.CV3 a.cv3 my file.cv3 star*.cv3 starfish.cv3'
completions=(
  "|--help --version check decrypt encrypt"
  "de|decrypt"
  "decrypt --s|--strict"
  "encrypt --re|--recursive --red"
  "encrypt --s|"
  "check --|--blue --engine --find-engine --green --jobs --password-file --recursive --red"
  "check --f|--find-engine"
  "decrypt |$all_cv3 sub x[ab].cv3 xa.cv3"
  "check --password-file x.txt m|my file.cv3"
  "encrypt |-lead.cv3 B.CV3 a.cv3 my file.cv3 notes.txt star*.cv3 starfish.cv3 sub x[ab].cv3 xa.cv3"
  "decrypt --red n|notes.txt"
  "decrypt --engine 6|6 60 61 62 63"
  "decrypt x|x[ab].cv3 xa.cv3"
  "decrypt x[|x[ab].cv3"
  "check star|star*.cv3 starfish.cv3"
  "encrypt --output star*|star*.cv3"
  "decrypt ./-|./-lead.cv3"
  "encrypt --red -|-lead.cv3"
  "decrypt -|--blue --engine --force --green --jobs --output --password-file --recursive --red --strict"
  "encrypt --jobs $(nproc)|$(nproc)"
)
for row in "${completions[@]}"; do
  typed=${row%%|*}
  offered=$(cd "$work/complete" && bash -c '
    source "$1"
    read -ra COMP_WORDS <<<"corvane-cli $2"
    [[ $2 == "" || $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _corvane_cli 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " " -' _ \
    "$stage/share/bash-completion/completions/corvane-cli" "$typed")
  [ "$offered" = "${row#*|}" ] || fail "completing 'corvane-cli $typed' offers '$offered'"
done

echo "== The .cv3 file type as a desktop resolves it"
# The staged folders come first; an empty user folder keeps the user's own settings out.
update-mime-database "$stage/share/mime"
mkdir -p "$work/user" "$work/files"
export XDG_DATA_HOME=$work/user XDG_CONFIG_HOME=$work/user XDG_DATA_DIRS=$stage/share:/usr/share
export GIO_USE_VFS=local
head -c 4096 /dev/urandom >"$work/files/FILE.cv3"
head -c 4096 /dev/urandom >"$work/files/UPPER.CV3"
for file in FILE.cv3 UPPER.CV3; do
  type=$(gio info -a standard::content-type "$work/files/$file" | sed -n 's/^ *standard::content-type: //p')
  [ "$type" = "$mime_type" ] || fail "gio names $file as '$type'"
done
# xdg-mime asks gio on GNOME; its generic path asks file(1), which knows no shared-mime-info
# type, unless mimetype(1) of libfile-mimeinfo-perl is installed.
type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/files/FILE.cv3")
[ "$type" = "$mime_type" ] || fail "xdg-mime (GNOME) names FILE.cv3 as '$type'"
if command -v mimetype >/dev/null; then
  type=$(XDG_CURRENT_DESKTOP=X-Generic xdg-mime query filetype "$work/files/FILE.cv3")
  [ "$type" = "$mime_type" ] || fail "xdg-mime (generic) names FILE.cv3 as '$type'"
fi
if [ "$with_window" = ON ]; then
  update-desktop-database "$stage/share/applications"
  for desktop_name in GNOME X-Generic; do
    default=$(XDG_CURRENT_DESKTOP=$desktop_name xdg-mime query default "$mime_type")
    [ "$default" = "$app_id.desktop" ] ||
      fail "xdg-mime ($desktop_name) opens $mime_type with '$default'"
  done
fi

echo "== Debian package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/corvane_*.deb)
dpkg-deb -c "$deb"
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\.\/usr\//, "", $6); print $6}' | sort)
# The package adds its Debian changelog to the installed files.
diff <(printf '%s\n' "${expected[@]}" share/doc/corvane/changelog.gz | sort) <(echo "$contents") ||
  fail "the package's files differ from the staged install (< expected, > packaged)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
required=(libc6 libstdc++6)
[ "$with_window" = ON ] &&
  required+=(libqt6widgets6 libqt6gui6 libqt6core6 libqt6dbus6 libasound2 qt6-translations-l10n)
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for package in "${required[@]}"; do
  grep -qFx "$package" <<<"$depends_names" || fail "Depends lacks $package"
done
# The packaged programs run from where the package puts them (no path into the build tree).
dpkg-deb -x "$deb" "$work/root"
[ "$("$work/root/usr/bin/corvane-cli" --version)" = "$version" ] ||
  fail "the packaged corvane-cli does not run"
if [ "$with_window" = ON ] && command -v readelf >/dev/null; then
  ! readelf -d "$work/root/usr/bin/corvane" | grep -qE 'RPATH|RUNPATH' ||
    fail "the packaged corvane keeps a library path"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "All packaging checks passed"
