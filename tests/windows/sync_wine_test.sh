#!/usr/bin/env bash
# tocksmith-sync.exe under wine against the modem simulator, run in a wine
# prefix of its own (tools/windows/winerun.sh --script), the call made by
# winecall.sh with the simulator as the prefix's COM5; the offset the
# program reports is judged against the simulator's --offset and its own
# log of when each marker reached the line's far end, as the Linux
# end-to-end tests judge it (tests/support/simprocess.h).
#
#   sync_wine_test.sh SIMULATOR tocksmith-sync.exe CASE
#
# CASE: nist (a clean call within 5 ms), nist-line (a 60 ms line, calibrated
# by the echo, within 2 ms), usno (within 5 ms), busy (the service's message).
set -euo pipefail
sim=$1 sync=$2 case=$3

work=$(mktemp -d "$WINEPREFIX/drive_c/e2e.XXXXXX")
log=$work/modem-sim.log
trap 'rm -rf "$work"' EXIT
trap 'exit 143' TERM INT HUP

offset=2.25 tolerance=0.005 exit_code=0
args=(--service nist) service=nist
case $case in
  nist) ;;
  nist-line) args+=(--line-delay 60) tolerance=0.002 ;;
  usno) args=(--service usno) service=usno offset=-3599.6 ;;
  busy) args+=(--fault busy) exit_code=1 ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac

status=0
bash "$(dirname "$0")/winecall.sh" "$sim" "$sync" "$work" "${args[@]}" --offset "$offset" \
  -- --service "$service" || status=$?
[[ -f $work/status ]] || exit 1
echo "exit $status; stdout: $(cat "$work/out.json")"
echo "stderr: $(tr -d '\r' <"$work/err" | tr '\n' '|')"

python3 - "$work/out.json" "$log" "$case" "$status" "$exit_code" "$offset" "$tolerance" <<'PY'
import json, re, sys
out, log, case, status, want_status, truth, tolerance = sys.argv[1:]
status, want_status = int(status), int(want_status)
truth, tolerance = float(truth), float(tolerance)
failures = []
if status != want_status:
    failures.append(f"exit status {status}, wanted {want_status}")
text = open(out).read().strip()
if case == "busy":
    if text != '{"error": "Busy"}':
        failures.append(f"stdout {text!r}, wanted the service's Busy")
else:
    report = json.loads(text)
    arrivals = [float(m) for m in re.findall(r"marker . for \S+ \S+ arrived ([+-]\d+\.\d+) ms", open(log).read())]
    if not arrivals:
        failures.append("the simulator logged no marker's arrival")
    else:
        # A marker L ms late makes the service look L ms behind.
        error = report["offset"] - truth
        low, high = -max(arrivals) / 1000 - tolerance, -min(arrivals) / 1000 + tolerance
        print(f"offset {report['offset']:.6f} s, truth {truth} s, error {error * 1000:+.3f} ms "
              f"(markers arrived {min(arrivals):+.3f} to {max(arrivals):+.3f} ms, tolerance {tolerance * 1000:.0f} ms)")
        if not low <= error <= high:
            failures.append(f"offset error {error * 1000:+.3f} ms outside [{low * 1000:+.3f}, {high * 1000:+.3f}] ms")
    calibrated = case.startswith("nist")
    if report.get("calibrated") != calibrated:
        failures.append(f"calibrated {report.get('calibrated')}, wanted {calibrated}")
    if report.get("service") != ("USNO" if case == "usno" else "NIST"):
        failures.append(f"service {report.get('service')}")
for failure in failures:
    print("FAIL:", failure)
if failures:
    print(open(log).read()[-3000:])
    sys.exit(1)
print("passed")
PY
