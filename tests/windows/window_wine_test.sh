#!/usr/bin/env bash
# The window program under wine and Xvfb, as a user runs the portable copy:
# the folder build-windows/dist copied into a wine prefix of its own
# (tools/windows/winerun.sh --script) and started there on its own DLLs, the
# modem simulator's pseudo-terminal as the prefix's COM5, Dial pressed with
# the mouse. The call must end in a received time: the window records it in
# calls.log beside the program, with an offset the simulator's log confirms
# within 5 ms. With a PNG path, a picture of the window is taken while the
# received time ticks.
#
#   window_wine_test.sh DIST SIMULATOR [SCREENSHOT.png]
set -euo pipefail
dist=$1 sim=$2 shot=${3:-}

app=$WINEPREFIX/drive_c/Tocksmith
log=$WINEPREFIX/drive_c/modem-sim.log
sim_pid= app_pid=
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  true
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

cp -r "$dist" "$app"
# wine binds COM1-COM4 to the machine's own serial ports, so the modem is on
# COM5: the settings are the template's with port 5 (the ninth line).
sed '9s/^[0-9]*/5/' "$app/TOCKSET.TKT" >"$app/TOCKSET.TKD"
rm "$app/TOCKSET.TKT"
offset=2.25
"$sim" --service nist --offset "$offset" --log "$log" --link "$WINEPREFIX/dosdevices/com5" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [[ -e $WINEPREFIX/dosdevices/com5 ]] && break; sleep 0.05; done

WINEPATH= QT_PLUGIN_PATH= wine 'C:\Tocksmith\tocksmith.exe' >/dev/null 2>&1 &
app_pid=$!
# The main window comes after the splash.
window=
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name '^Tocksmith$' 2>/dev/null | head -1) || true
  [[ -n $window ]] && break
  sleep 0.5
done
[[ -n $window ]] || { echo "FAIL: no main window" >&2; exit 1; }
sleep 3 # the splash closes over it
window=$(xdotool search --onlyvisible --name '^Tocksmith$' | head -1)
# Dial is the toolbar's first button, at the window's top left.
xdotool mousemove --window "$window" 24 26 click 1

record=$app/calls.log
for _ in $(seq 180); do
  grep -q '"ok":true' "$record" 2>/dev/null && break
  sleep 0.5
done
[[ -s $record ]] || { echo "FAIL: no call recorded; the simulator logged:" >&2; cat "$log" >&2; exit 1; }
echo "calls.log: $(tr -d '\r' <"$record")"

if [[ -n $shot ]]; then
  sleep 4 # the hang-up, and the received time ticking
  # The window as it is now (wine may have made it anew), cut out of the
  # screen: Xvfb has no window manager to draw a frame.
  window=$(xdotool search --onlyvisible --name '^Tocksmith$' | tail -1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  timeout 30 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shot"
  echo "picture: $shot"
fi

python3 - "$record" "$log" "$offset" <<'PY'
import json, re, sys
record, log, truth = sys.argv[1], sys.argv[2], float(sys.argv[3])
calls = [json.loads(line) for line in open(record) if line.strip()]
good = [c for c in calls if c.get("ok")]
if not good:
    sys.exit(f"FAIL: the call failed: {calls}")
arrivals = [float(m) for m in re.findall(r"marker . for \S+ \S+ arrived ([+-]\d+\.\d+) ms", open(log).read())]
error = good[-1]["offset"] - truth
low, high = -max(arrivals) / 1000 - 0.005, -min(arrivals) / 1000 + 0.005
print(f"offset {good[-1]['offset']:.6f} s, truth {truth} s, error {error * 1000:+.3f} ms, calibrated {good[-1]['calibrated']}")
if not low <= error <= high:
    sys.exit(f"FAIL: offset error {error * 1000:+.3f} ms outside [{low * 1000:+.3f}, {high * 1000:+.3f}] ms")
print("passed")
PY
