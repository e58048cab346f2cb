#!/usr/bin/env bash
# The Debian package as CPack makes it passes lintian without an error or a warning, carries its
# changelog, has its SHA-256 in SHA256SUMS beside it, and gives its members the mode 0644 and the
# owner root in its ar index, as dpkg-deb does: cpack runs under umask 002, which would otherwise
# show there.
#
#   lintian_test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack lintian sha256sum ar; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is missing (tools/install-deps.sh --with-tests)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(umask 002 && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log") ||
  { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$work"/corvane_*.deb)
failures=0
contents=$(dpkg-deb -c "$deb")
grep -q ' \./usr/share/doc/corvane/changelog\.gz$' <<<"$contents" ||
  { echo "FAIL: the package has no changelog" >&2; failures=$((failures + 1)); }
members=$(ar tv "$deb")
if grep -v '^rw-r--r-- 0/0 ' <<<"$members" >&2; then
  echo "FAIL: these members of the package are not 0644 root/root in its ar index" >&2
  failures=$((failures + 1))
fi
(cd "$work" && sha256sum -c SHA256SUMS) ||
  { echo "FAIL: SHA256SUMS does not match the package" >&2; failures=$((failures + 1)); }
lintian --fail-on error,warning --tag-display-limit 0 "$deb" ||
  { echo "FAIL: lintian" >&2; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] || exit 1
echo "The package passes lintian"
