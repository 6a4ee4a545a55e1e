#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test

# Builds from any checkout of the project share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
# No test may move the real clock: the whole run goes without the right to.
setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
  ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
