# The small files that bench/small_files_ratio.sh and bench/small_file_profile.sh work on, made
# the same way for both so that their figures speak of the same files: N files of 1024 to 20480
# bytes, sizes from a fixed seed (the same from run to run), random contents; and their password.
# Sourced, not run.

SMALL_FILES_PASSWORD='small files password'

# make_small_files DIR N: writes f00000.txt ... into the existing folder DIR.
make_small_files() {
  local dir=$1 count=$2
  awk -v n="$count" 'BEGIN { srand(7); for (i = 0; i < n; i++) print int(1024 + rand() * 19457) }' |
    { i=0; while read -r size; do
        head -c "$size" /dev/urandom >"$dir/$(printf 'f%05d.txt' "$i")"; i=$((i + 1)); done; }
}
