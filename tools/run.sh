#!/usr/bin/env bash
# The run command: installs what is missing, builds and starts Tocksmith.
#
#   tools/run.sh                window program (or, without a display, one
#                               session of tocksmith-sync, whose result it
#                               prints)
#   tools/run.sh --sim [nist|usno|tf583]
#                               always use the modem simulator, speaking that
#                               service (default: the one the settings choose)
#   tools/run.sh --modem        never start the simulator: use the real modem
#
# With no modem the simulator stands in for one: tocksmith-modem-sim is
# started and linked as COM1 in the settings folder, where the program looks
# for COMn links first, so that Dial reaches the simulated service. The
# simulator speaks one service, to whatever number is dialled: the one the
# settings choose, unless --sim names another, when the console run calls
# that one and the window is told to choose it. It is started unless one of
# these says a real modem is meant:
#   - --modem;
#   - COM1 already exists in the settings folder (a link the user made, or a
#     simulator that is already running; a dead link left behind is removed);
#   - the settings file chooses port 2, 3 or 4 (a port the user picked for a
#     modem; 0 Auto and 1 still get the simulator);
#   - a USB modem is plugged in (/dev/ttyACM* or /dev/ttyUSB*), unless --sim.
# The simulator ends with the program, and its link is removed. What it was
# sent is logged in build-run/modem-sim.log.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/run.sh [--sim [nist|usno|tf583] | --modem]" >&2
  exit 2
}
mode=auto
sim_service=""
case "${1:-}" in
  --sim)
    mode=sim
    case "${2:-}" in
      nist | usno | tf583) sim_service=$2 ;;
      "") ;;
      *) usage ;;
    esac
    ;;
  --sim=*)
    mode=sim
    sim_service=${1#--sim=}
    [[ $sim_service =~ ^(nist|usno|tf583)$ ]] || usage
    ;;
  --modem) mode=modem ;;
  "") ;;
  *) usage ;;
esac

tools/deps.sh run

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOCKSMITH_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)" --target tocksmith tocksmith-sync tocksmith-modem-sim

bin="$PWD/build-run/bin"

# The window program's settings folder: its own folder when files can be
# made there, else the per-user configuration folder.
settings_dir() {
  local probe
  if probe=$(mktemp "$bin/.tocksmith-XXXXXX" 2>/dev/null); then
    rm -f "$probe"
    echo "$bin"
  else
    echo "${XDG_CONFIG_HOME:-$HOME/.config}/Tocksmith"
  fi
}
dir=$(settings_dir)
mkdir -p "$dir"
link="$dir/COM1"

# Line 9 of the settings file is the chosen port (0 Auto, 1-4 COM1-COM4).
chosen_port() {
  local f
  for f in "$dir/TOCKSET.TKD" "$dir/TOCKSET.TKR"; do
    if [[ -s "$f" ]]; then
      sed -n '9{s/\r$//;p;q}' "$f"
      return
    fi
  done
}

# The service the settings choose: TOCKPREF.INI's [Time] Service= when it
# names one, else line 23 of the settings file (True: USNO, False: NIST).
chosen_service() {
  local pref="$dir/TOCKPREF.INI" key="" f line
  if [[ -f "$pref" ]]; then
    key=$(sed -n '/^\[Time\]/,/^\[/{s/^Service=\(.*\)$/\1/p}' "$pref" | tr -d '\r' | tr 'A-Z' 'a-z' | head -n 1)
  fi
  case "$key" in
    nist | usno | tf583) echo "$key"; return ;;
  esac
  for f in "$dir/TOCKSET.TKD" "$dir/TOCKSET.TKR"; do
    if [[ -s "$f" ]]; then
      line=$(sed -n '23{s/\r$//;p;q}' "$f" | tr -d ' ' | tr 'A-Z' 'a-z')
      [[ "$line" == "true" ]] && echo usno || echo nist
      return
    fi
  done
  echo nist
}
service_name() {
  case "$1" in
    nist) echo NIST ;;
    usno) echo USNO ;;
    tf583) echo "TF.583 (PTB)" ;;
  esac
}
settings_service=$(chosen_service)
sim_service=${sim_service:-$settings_service}

use_sim=yes
why=""
if [[ -L "$link" && ! -e "$link" ]]; then
  rm -f "$link" # dead link of an earlier run
fi
if [[ $mode == modem ]]; then
  use_sim=no why="--modem"
elif [[ -e "$link" || -L "$link" ]]; then
  use_sim=no why="$link already exists ($(readlink "$link" || echo "not a link"))"
elif [[ $mode == auto ]]; then
  port=$(chosen_port || true)
  if [[ "$port" =~ ^[[:space:]]*[234][[:space:]]*$ ]]; then
    use_sim=no why="the settings choose COM${port//[[:space:]]/}"
  elif compgen -G "/dev/ttyACM*" >/dev/null || compgen -G "/dev/ttyUSB*" >/dev/null; then
    use_sim=no why="a USB serial device is plugged in (tools/run.sh --sim uses the simulator anyway)"
  fi
fi

sim_pid=""
device=""
stop_sim() {
  if [[ -n "$sim_pid" ]]; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
  # The simulator removes its link itself; this covers it being killed.
  if [[ -n "$device" && -L "$link" && "$(readlink "$link")" == "$device" ]]; then
    rm -f "$link"
  fi
}

if [[ $use_sim == yes ]]; then
  out=$(mktemp)
  trap 'stop_sim; rm -f "$out"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  "$bin/tocksmith-modem-sim" --service "$sim_service" --link "$link" --log "$PWD/build-run/modem-sim.log" >"$out" &
  sim_pid=$!
  for _ in $(seq 100); do
    device=$(head -n 1 "$out")
    [[ -n "$device" ]] && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z "$device" ]]; then
    echo "tools/run.sh: the modem simulator did not start" >&2
    exit 1
  fi
  echo "Modem simulator on $device, linked as $link: it answers any number as $(service_name "$sim_service") would." >&2
  if [[ $sim_service != "$settings_service" ]]; then
    echo "The settings choose $(service_name "$settings_service"): for a received time in the window, choose $(service_name "$sim_service") in Options -> Time before Dial (the console run below calls it by itself)." >&2
  fi
  echo "Try another service with tools/run.sh --sim nist, --sim usno or --sim tf583." >&2
else
  echo "Not starting the modem simulator: $why." >&2
fi

status=0
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display: one session with tocksmith-sync instead of the window." >&2
  service_option=()
  if [[ $use_sim == yes ]]; then
    service_option=(--service "$sim_service")
  fi
  "$bin/tocksmith-sync" --settings-dir "$dir" "${service_option[@]}" || status=$?
else
  "$bin/tocksmith" || status=$?
fi
exit "$status"
