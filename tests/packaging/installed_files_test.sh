#!/usr/bin/env bash
# Installs the build into a temporary root as a system installation would
# (prefix /usr), then checks that every expected file is there, that the
# menu entry and the AppStream record pass their validators, and that the
# icons are the sizes their folders name.
# Usage: installed_files_test.sh BUILD_DIR EXPECTED_FILES
set -euo pipefail
build=$1 expected=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

status=0
while read -r path; do
  [[ -z "$path" || "$path" == \#* ]] && continue
  if [[ ! -f "$root$path" ]]; then
    echo "missing: $path"
    status=1
  fi
done <"$expected"
# Nothing settles beside the programs: the settings and Readme live in share.
extra=$(find "$root/usr/bin" -type f ! -name 'tocksmith*' -printf '%f\n')
[[ -z "$extra" ]] || { echo "unexpected in bin: $extra"; status=1; }

desktop-file-validate "$root"/usr/share/applications/*.desktop || status=1
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml || status=1

for size in 48 128; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/tocksmith.png"
  dims=$(file -b "$png" 2>/dev/null | grep -o '[0-9]* x [0-9]*' || true)
  [[ "$dims" == "$size x $size" ]] || { echo "icon $png is '$dims', not $size x $size"; status=1; }
done

# The unattended run's settings folder is there to copy a settings file
# into right after installing (docs/unattended.md, Unattended runs).
[[ -d "$root/etc/tocksmith" ]] || { echo "/etc/tocksmith is not installed"; status=1; }

# The shipped template is whole: 28 lines.
lines=$(wc -l <"$root/usr/share/tocksmith/TOCKSET.TKT" 2>/dev/null || echo 0)
[[ "$lines" -eq 28 ]] || { echo "TOCKSET.TKT has $lines lines, not 28"; status=1; }

# The service is run by its timer and must not be started by boot on its own;
# the timer is enabled by the administrator, never by the package.
grep -qx 'Type=oneshot' "$root/usr/lib/systemd/system/tocksmith-sync.service" || { echo "service is not oneshot"; status=1; }
grep -q '^\[Install\]' "$root/usr/lib/systemd/system/tocksmith-sync.service" && { echo "service has an [Install] section"; status=1; }
grep -qx 'TOCKSMITH_SYNC_ARGS="--set"' "$root/etc/default/tocksmith-sync" || { echo "environment file does not select --set"; status=1; }

# The unattended run opens the modem wherever the window program does: PC
# serial ports, USB adapters and modems, the Raspberry Pi's UART behind
# /dev/serial0 (ttyAMA), Exar's USB UART driver (ttyXRUSB), and the UARTs of
# common boards, each by its group in /proc/devices; nothing else.
unit=$root/usr/lib/systemd/system/tocksmith-sync.service
for class in ttyS ttyUSB ttyACM ttyAMA ttyXRUSB ttymxc ttySAC ttyO ttyTHS; do
  grep -qx "DeviceAllow=char-$class rw" "$unit" || { echo "service does not admit char-$class"; status=1; }
done
grep -qx 'DevicePolicy=closed' "$unit" || { echo "service admits devices beyond its list"; status=1; }
others=$(grep '^DeviceAllow=' "$unit" | grep -v '^DeviceAllow=char-tty[A-Za-z]* rw$' || true)
[[ -z "$others" ]] || { echo "service admits more than serial drivers: $others"; status=1; }

# systemd's own check of the units, as shipped and with each drop-in of the
# modes that feed a time daemon: every directive, the timer's unit and the
# program it starts. The program is looked for where the package puts it, so
# the copies checked here point into the temporary root; a drop-in is read
# from the folder beside the unit file.
# The service's exposure as systemd rates it (0 locked down, 10 unprotected)
# may not pass this in any mode.
most_exposure=2.5
for dropin in "" "$root"/usr/share/tocksmith/systemd/*.conf; do
  mode=${dropin:+$(basename "$dropin")}
  units=$root/units-check/${mode:-as-shipped}
  mkdir -p "$units/tocksmith-sync.service.d"
  sed "s#^ExecStart=tocksmith-sync #ExecStart=$root/usr/bin/tocksmith-sync #" \
    "$root/usr/lib/systemd/system/tocksmith-sync.service" >"$units/tocksmith-sync.service"
  cp "$root/usr/lib/systemd/system/tocksmith-sync.timer" "$units/"
  [[ -z "$dropin" ]] || cp "$dropin" "$units/tocksmith-sync.service.d/"
  # An unknown key is only a warning to it, so any word it says fails the check.
  said=$(systemd-analyze verify --man=no "$units/tocksmith-sync.service" "$units/tocksmith-sync.timer" 2>&1) || status=1
  [[ -z "$said" ]] || { echo "systemd-analyze verify (${mode:-as shipped}): $said"; status=1; }
  # Plain text, whatever the locale: "-" before what is not locked down.
  rating=$(LC_ALL=C systemd-analyze security --offline=yes "$units/tocksmith-sync.service" 2>&1)
  exposure=$(sed -n 's/^.*Overall exposure level for tocksmith-sync.service: \([0-9.]*\).*/\1/p' <<<"$rating")
  if [[ -z "$exposure" ]] || ! awk -v e="$exposure" -v most="$most_exposure" 'BEGIN { exit !(e <= most) }'; then
    echo "tocksmith-sync.service (${mode:-as shipped}) rates '${exposure}' exposure, more than $most_exposure:"
    grep '^- ' <<<"$rating" || echo "$rating"
    status=1
  fi
  # The feeding modes set no clock: a drop-in that was not read leaves the right.
  if [[ -n "$dropin" ]] && grep -q '^- CapabilityBoundingSet=~CAP_SYS_TIME' <<<"$rating"; then
    echo "tocksmith-sync.service with $mode may still set the clock"
    status=1
  fi
done

[[ $status -eq 0 ]] && echo "installed files: all there and valid"
exit $status
