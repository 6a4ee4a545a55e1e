#!/usr/bin/env bash
# The benchmark command: installs what is missing, builds an optimised
# tree and runs tocksmith-bench, which prints every figure beside its target.
# Without a display the window program's start-up is measured under Xvfb when
# xvfb-run is installed, else on the offscreen platform.
# Arguments go to tocksmith-bench (--sessions N, --samples N, --startup-runs N,
# --noisy-calls N, --noisy-jobs N, --windows-calls N, --bound-calls N,
# --only PARTS).
#
# The Windows part runs the Windows build's tocksmith-sync.exe under wine:
# asked for by name (--only windows) it is built first with tools/windows.sh
# (on a new machine that builds Qt for Windows once, about 16 minutes on 2
# cores); in a whole run it is measured when build-windows/ is there, brought
# up to date first, and skipped otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh bench

only=
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  [[ ${args[i]} == --only ]] && only=${args[i + 1]}
done
if [[ ,$only, == *,windows,* || ( -z $only && -d build-windows ) ]]; then
  tools/windows.sh >&2
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOCKSMITH_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target tocksmith-bench

# Nothing here may move the real clock, not even by mistake.
run=(setpriv --bounding-set=-sys_time --inh-caps=-sys_time build-bench/bin/tocksmith-bench "$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
fi
exec "${run[@]}"
