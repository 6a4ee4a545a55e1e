#!/usr/bin/env bash
# The run command: installs what is missing, builds and starts Tocksmith.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh run

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOCKSMITH_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j"$(nproc)"
exec build-run/bin/tocksmith "$@"
