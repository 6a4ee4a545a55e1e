#!/usr/bin/env bash
# One call of tocksmith-sync.exe under wine against the modem simulator, in
# the wine prefix tools/windows/winerun.sh --script prepared: the
# simulator's pseudo-terminal is the prefix's COM5 ($WINEPREFIX/dosdevices/com5)
# for the length of the call. The end-to-end tests (sync_wine_test.sh) and
# the benchmark (bench/winebench.cpp) judge what it leaves.
#
#   winecall.sh SIMULATOR tocksmith-sync.exe FOLDER [SIMULATOR ARGUMENTS...] [-- SYNC ARGUMENTS...]
#
# The simulator runs with its arguments and --log FOLDER/modem-sim.log, the
# program with --settings-dir FOLDER --device COM5 --json and its arguments
# (a folder with no settings of its own: the built-in values). Leaves in
# FOLDER: modem-sim.log, out.json (standard output, Windows' line ends
# removed), err and status (the program's exit status), and exits with that
# status; a simulator that does not start is reported on standard error,
# with no status file.
set -euo pipefail
sim=$1 sync=$2 folder=$3
shift 3
sim_args=()
while [[ $# -gt 0 && $1 != -- ]]; do
  sim_args+=("$1")
  shift
done
[[ ${1:-} == -- ]] && shift

com5=$WINEPREFIX/dosdevices/com5
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

rm -f "$folder/status"
"$sim" "${sim_args[@]}" --log "$folder/modem-sim.log" --link "$com5" \
  >"$folder/device" 2>"$folder/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
  [[ -s $folder/device && -e $com5 ]] && break
  sleep 0.05
done
[[ -e $com5 ]] || { echo "FAIL: no simulator: $(cat "$folder/sim.err")" >&2; exit 1; }

status=0
wine "$sync" --settings-dir "$(winepath -w "$folder")" --device COM5 --json "$@" \
  >"$folder/out" 2>"$folder/err" || status=$?
tr -d '\r' <"$folder/out" >"$folder/out.json"
echo "$status" >"$folder/status"
exit "$status"
