#!/usr/bin/env bash
# Builds the .deb from this build folder with CPack, unpacks it into a
# temporary root and checks that it holds every expected file, that the
# programs run from there (tocksmith finds its Readme in share), and that
# lintian reports no error and no warning the packaging notes do not accept.
# Usage: deb_test.sh BUILD_DIR EXPECTED_FILES PACKAGING_NOTES VERSION
set -euo pipefail
build=$1 expected=$2 notes=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  exit 1
fi
debs=("$work"/out/tocksmith_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || { echo "cpack made no single .deb"; cat "$work/cpack.log"; exit 1; }
deb=${debs[0]}

status=0
fail() { echo "$*"; status=1; }

dpkg-deb -x "$deb" "$work/root"
while read -r path; do
  [[ -z "$path" || "$path" == \#* ]] && continue
  [[ -f "$work/root$path" ]] || fail "missing from the .deb: $path"
done <"$expected"

# The folder the unattended recipe copies a settings file into.
[[ -d "$work/root/etc/tocksmith" ]] || fail "the .deb lacks the folder /etc/tocksmith"

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == tocksmith ]] || fail "Package: $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version: $(field Version), not $version"
[[ "$(field Section)" == utils ]] || fail "Section: $(field Section)"
# Dependencies computed from the binaries name Qt's libraries.
field Depends | grep -q 'libqt6serialport6' || fail "Depends lacks the serial port library: $(field Depends)"
field Depends | grep -q 'libqt6charts6' || fail "Depends lacks the charts library: $(field Depends)"
# The Readme button opens Readme.txt with xdg-open.
[[ "$(field Recommends)" == *xdg-utils* ]] || fail "Recommends lacks xdg-utils: $(field Recommends)"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/default/tocksmith-sync \
  || fail "/etc/default/tocksmith-sync is not a conffile"

# The programs run from the unpacked root, without a display and without the
# user's own configuration.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
out=$("$work/root/usr/bin/tocksmith-sync" --version) || fail "tocksmith-sync --version failed"
[[ "$out" == "tocksmith-sync $version" ]] || fail "tocksmith-sync --version: $out"
out=$("$work/root/usr/bin/tocksmith" --version) || fail "tocksmith --version failed"
[[ "$out" == "tocksmith $version" ]] || fail "tocksmith --version: $out"
readme=$(cd "$work/root/usr/share/tocksmith" && pwd -P)/Readme.txt
out=$("$work/root/usr/bin/tocksmith" --help) || fail "tocksmith --help failed"
grep -qxF "Help and notes: $readme" <<<"$out" || fail "tocksmith --help does not name $readme: $out"
"$work/root/usr/bin/tocksmith-modem-sim" --help >/dev/null || fail "tocksmith-modem-sim --help failed"

# lintian: no errors; a warning only when the packaging notes accept its tag
# (a line of the notes' table that starts with "| `tag` |").
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$work/lintian.txt"; then
  fail "lintian errors:"; grep '^E: ' "$work/lintian.txt"
fi
while read -r tag; do
  grep -qF "| \`$tag\` |" "$notes" || fail "lintian warning not accepted in $(basename "$notes"): $tag"
done < <(sed -n 's/^W: [^ ]*: \([^ ]*\).*/\1/p' "$work/lintian.txt" | sort -u)
[[ $status -eq 0 ]] || { echo "--- lintian:"; cat "$work/lintian.txt"; }

[[ $status -eq 0 ]] && echo "$(basename "$deb"): every file, programs run, lintian clean"
exit $status
