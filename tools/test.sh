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

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding (leaks included) fails its test.
# Freed memory is held back only briefly, so that many tests running side by
# side do not each keep the default quarter gigabyte.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOCKSMITH_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:quarantine_size_mb=32 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 600

# Each fuzz target for 10 seconds (tools/fuzz.sh 60 for the full run).
tools/fuzz.sh 10
