#!/usr/bin/env bash
# Runs SyncSet.ARefusalExits3WithTheReason (tocksmith-sync --set refused by a
# mock timedated, and with no system bus at all) COUNT times (default 50)
# under AddressSanitizer and UndefinedBehaviorSanitizer, JOBS runs at a time
# (default 1), and counts the runs that failed. Qt's D-Bus thread works beside
# the main thread in that scenario, so a race between them shows here as a
# sanitizer report in some run; one pass of the suite is not enough to tell.
#
# Usage: tools/dbus-race.sh [COUNT] [JOBS]
# Builds only what the scenario needs in build-asan. The log of every failed
# run is kept in build-asan/dbus-race/.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-50}
jobs=${2:-1}
build=build-asan
test=SyncSet.ARefusalExits3WithTheReason

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOCKSMITH_SANITIZE=ON >/dev/null
cmake --build "$build" -j2 --target tocksmith-sync tocksmith-modem-sim clock_setsystemclock_console_tests

logs="$build/dbus-race"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:quarantine_size_mb=32
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
export RACE_BIN="$build/bin/clock_setsystemclock_console_tests" RACE_TEST="$test" RACE_LOGS="$logs"

# One run; its log stays only when it failed.
run_one() {
    local log="$RACE_LOGS/run-$1.log"
    if setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
        "$RACE_BIN" --gtest_filter="$RACE_TEST" >"$log" 2>&1; then
        rm -f "$log"
        echo "run $1: passed"
    else
        echo "run $1: FAILED ($log)"
    fi
}
export -f run_one

seq 1 "$count" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

failed=$(find "$logs" -name 'run-*.log' | wc -l)
echo "$((count - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
