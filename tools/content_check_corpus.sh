#!/usr/bin/env bash
# Measures the check of restored files through the real program: real files of this machine's
# packages (4 KiB to 2 MiB, a few of each type) are encrypted with corvane-cli under a key file
# and an engine setting, then decrypted three ways: right (any warning is a false warning), with
# the engine setting one step off, and without the key file (a warning there is a wrong
# decryption noticed). Prints one line per type and the totals. Each decryption's warning, given
# from the first bytes as they are restored, is also compared with the check of the restored file
# read back from the disk (tests/jobs/content_check_file): any difference fails the run.
#
#   bash tools/content_check_corpus.sh [options] [BUILD_DIR]      # default BUILD_DIR: build
#     --per-type N    files per type (default 6)
#     --types "A B"   only these types (extensions in lower case, "none" for names without one)
#     --roots "D..."  where to look for files (default: /usr/share /usr/lib)
#     --key FILE      the key file (default: 8 KiB of random bytes)
#     --engine N      the engine setting of the encryption (default 23)
#     --keep DIR      keep the sampled files in DIR (for a later look)
#     --list          print every file that gave a false warning or went unnoticed
#     --no-derived    without the files made here from the machine's files by its own tools
#                     (PDF manuals unpacked from /usr/share/doc, zip, xz, bzip2, zstd and tar
#                     archives of sampled files), for types that the packages ship compressed
set -euo pipefail
cd "$(dirname "$0")/.."
per_type=6
types=""
roots="/usr/share /usr/lib"
key=""
engine=23
keep=""
list=0
derived=1
while [ $# -gt 0 ]; do
  case "$1" in
    --per-type) per_type=$2; shift 2 ;;
    --types) types=$2; shift 2 ;;
    --roots) roots=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --engine) engine=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --list) list=1; shift ;;
    --no-derived) derived=0; shift ;;
    *) break ;;
  esac
done
cli="$(pwd)/${1:-build}/src/cli/corvane-cli"
[ -x "$cli" ] || { echo "no program at $cli: build the target corvane-cli first" >&2; exit 1; }
on_disk="$(pwd)/${1:-build}/tests/jobs/content_check_file"
[ -x "$on_disk" ] || { echo "no program at $on_disk: build the target content_check_file first" >&2; exit 1; }

work=$(mktemp -d /var/tmp/corvane-corpus.XXXXXX)
trap 'rm -rf "$work"' EXIT
printf 'corpus password' >"$work/pw"
if [ -z "$key" ]; then
  head -c 8192 /dev/urandom >"$work/key"
  key="$work/key"
fi
wrong_engine=$(( engine == 63 ? 62 : engine + 1 ))

# Sample: every regular file of the roots in the size range, a few per type, spread over the
# sorted list so that the sample does not come from one package only. The type of a name is its
# last extension in lower case, "so" for versioned shared libraries (libz.so.1.2.13), "none"
# without an extension. Types with fewer than 3 files are too rare to say much.
find $roots -xdev -type f -size +4095c -size -2097153c -readable 2>/dev/null | LC_ALL=C sort |
  awk -v per="$per_type" -v only=" $types " '
    function type_of(path,   name, ext) {
      name = path; sub(/.*\//, "", name)
      if (name ~ /\.so\./) return "so"
      sub(/^\./, "", name)
      if (match(name, /\.[^.]+$/)) return tolower(substr(name, RSTART + 1))
      return "none"
    }
    { t = type_of($0); if (only != "  " && index(only, " " t " ") == 0) next
      n[t]++; paths[t, n[t]] = $0 }
    END {
      for (t in n) {
        if (n[t] < 3) continue
        stride = int(n[t] / per); if (stride < 1) stride = 1
        taken = 0
        for (i = 1; i <= n[t] && taken < per; i += stride) { taken++; print t "-" taken "\t" paths[t, i] }
      }
    }' >"$work/origins"
mkdir -p "$work/files"
while IFS=$'\t' read -r id path; do
  mkdir -p "$work/files/$id"
  cp "$path" "$work/files/$id/"
done <"$work/origins"

# Derived samples, each a real file of its format made by the usual tool.
derive() {  # TYPE NUMBER SCRIPT ARGS...: runs the shell SCRIPT with the output path as $0
  local t=$1 n=$2 script=$3
  shift 3
  local out="$work/files/$t-$n/derived-$n.$t"
  mkdir -p "$work/files/$t-$n"
  if sh -c "$script" "$out" "$@" 2>/dev/null && [ "$(stat -c %s "$out")" -ge 4096 ]; then
    printf '%s-%s\t%s\n' "$t" "$n" "made from $*" >>"$work/origins"
  else
    rm -rf "${work:?}/files/$t-$n"
  fi
}
if [ "$derived" = 1 ]; then
  # Files to pack: text and programs from the sample, a few per archive.
  mapfile -t packable < <(cut -f2- "$work/origins" | grep -E '\.(py|txt|html|h|c|so|json|xml|pl|pm)$' | head -n $(( per_type * 4 )))
  n=0
  for pdf in $(find /usr/share/doc -name '*.pdf.gz' -size -1024k 2>/dev/null | LC_ALL=C sort | head -n "$per_type"); do
    n=$(( n + 1 ))
    derive pdf "$n" 'gzip -dc "$1" >"$0"' "$pdf"
  done
  for i in $(seq 1 "$per_type"); do
    group=()
    for k in 0 1 2 3; do
      [ "${#packable[@]}" -gt 0 ] && group+=("${packable[$(( (i * 4 + k) % ${#packable[@]} ))]#/}")
    done
    [ "${#group[@]}" -gt 0 ] || break
    command -v zip >/dev/null && derive zip "$i" 'cd / && zip -q "$0" "$@"' "${group[@]}"
    derive tar "$i" 'tar -cf "$0" -C / "$@"' "${group[@]}"
    for packer in xz bzip2 zstd; do
      command -v "$packer" >/dev/null || continue
      ext=$packer; [ "$packer" = bzip2 ] && ext=bz2; [ "$packer" = zstd ] && ext=zst
      derive "$ext" "$i" 'p=$1; shift; tar -cf - -C / "$@" | "$p" -c >"$0"' "$packer" "${group[@]}"
    done
  done
fi

warned() {  # the decryption's standard error holds the warning line
  grep -q "does not look like" "$1"
}
differ=0
same_verdict() {  # ERR OUT: the warning in ERR is the verdict on the restored file OUT
  local early=plausible
  warned "$1" && early=implausible
  [ "$early" = "$("$on_disk" "$2")" ] && return
  differ=$(( differ + 1 ))
  misses+=("early and on-disk verdicts differ ($early): $2")
}

declare -A files=() false=() engine_hit=() key_hit=()
misses=()
for dir in "$work"/files/*/; do
  dir=${dir%/}
  t=${dir##*/}
  t=${t%-*}
  source=$(find "$dir" -maxdepth 1 -type f | head -n 1)
  name=${source##*/}
  if ! "$cli" encrypt --password-file "$work/pw" --engine "$engine" --red "$key" --force \
    "$source" 2>"$work/err"; then
    echo "cannot encrypt $source: $(tail -n 1 "$work/err")" >&2
    continue
  fi
  files[$t]=$(( ${files[$t]:-0} + 1 ))
  out="$work/restored/$name"
  mkdir -p "$work/restored"
  "$cli" decrypt --password-file "$work/pw" --engine "$engine" --red "$key" --force \
    --output "$out" "$source.cv3" 2>"$work/err"
  cmp -s "$out" "$source" || { echo "decryption differs: $source" >&2; exit 1; }
  same_verdict "$work/err" "$out"
  if warned "$work/err"; then
    false[$t]=$(( ${false[$t]:-0} + 1 ))
    misses+=("false warning: $(grep "^${dir##*/}"$'\t' "$work/origins" | cut -f2-)")
  fi
  "$cli" decrypt --password-file "$work/pw" --engine "$wrong_engine" --red "$key" --force \
    --output "$out" "$source.cv3" 2>"$work/err" || true
  same_verdict "$work/err" "$out"
  if warned "$work/err"; then
    engine_hit[$t]=$(( ${engine_hit[$t]:-0} + 1 ))
  else
    misses+=("wrong engine unnoticed: $(grep "^${dir##*/}"$'\t' "$work/origins" | cut -f2-)")
  fi
  "$cli" decrypt --password-file "$work/pw" --engine "$engine" --force \
    --output "$out" "$source.cv3" 2>"$work/err" || true
  same_verdict "$work/err" "$out"
  if warned "$work/err"; then
    key_hit[$t]=$(( ${key_hit[$t]:-0} + 1 ))
  else
    misses+=("missing key unnoticed: $(grep "^${dir##*/}"$'\t' "$work/origins" | cut -f2-)")
  fi
  rm -f "$out" "$source.cv3"
done

printf '%-10s %5s %14s %14s %14s\n' type files "false warn." "wrong engine" "missing key"
total=0 total_false=0 total_engine=0 total_key=0
for t in $(printf '%s\n' "${!files[@]}" | LC_ALL=C sort); do
  n=${files[$t]}
  printf '%-10s %5d %14d %9d/%-4d %9d/%-4d\n' "$t" "$n" "${false[$t]:-0}" \
    "${engine_hit[$t]:-0}" "$n" "${key_hit[$t]:-0}" "$n"
  total=$(( total + n ))
  total_false=$(( total_false + ${false[$t]:-0} ))
  total_engine=$(( total_engine + ${engine_hit[$t]:-0} ))
  total_key=$(( total_key + ${key_hit[$t]:-0} ))
done
printf '%-10s %5d %14d %9d/%-4d %9d/%-4d\n' all "$total" "$total_false" "$total_engine" "$total" \
  "$total_key" "$total"
echo "early and on-disk verdicts differ: $differ of $(( 3 * total )) decryptions"
if [ "$list" = 1 ] || [ "$differ" -gt 0 ]; then
  printf '%s\n' "${misses[@]}"
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -r "$work/files" "$work/origins" "$keep/"
fi
[ "$differ" -eq 0 ]
