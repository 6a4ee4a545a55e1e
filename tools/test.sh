#!/usr/bin/env bash
# The test command: installs what is missing, builds, and runs every test.
#
#   tools/test.sh          build and the whole test suite
#   tools/test.sh --full   that, then the suite again built with sanitizers,
#                          then each fuzz target for a while, then the
#                          Windows build and its suite under wine
set -euo pipefail
cd "$(dirname "$0")/.."

full=0
case "${1:-}" in
  "") ;;
  --full) full=1 ;;
  *) echo "usage: tools/test.sh [--full]" >&2; exit 2 ;;
esac

tools/deps.sh test

# Every relative link of the README and of docs/ resolves (milliseconds).
tools/checklinks.sh

# Builds from any checkout of the project share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

jobs=$(nproc)
# Tests labelled "sleeps" spend their time waiting on real-time sessions
# with the simulator, and take little processor time even together: this
# many run at once, by default more than the suite has, so all of them (the
# programs with the longest calls first when fewer), and the run takes as
# long as the longest of them.
sleeping_jobs=${TOCKSMITH_SLEEPING_JOBS:-200}

# Runs the suite of one build in one pass: the sleeping tests start first
# (the longest first) and run many at once, and beside them all the others,
# one per processor but one, each holding a slot of the build's "cpu"
# resource (tests/CMakeLists.txt).
run_suite() {
  local build=$1 timeout=$2
  # No test may move the real clock: the whole run goes without the right to.
  setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
    ctest --test-dir "$build" --output-on-failure --timeout "$timeout" -j"$((sleeping_jobs + jobs))"
}

# Line tables are all a failing test's backtrace or a sanitizer's report
# needs; full debugging information makes a first build a fifth longer.
configure=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

cmake -S . -B build "${configure[@]}" >/dev/null
cmake --build build -j"$jobs"
run_suite build 300

[[ $full == 1 ]] || exit 0

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any finding (leaks included) fails its test.
# Freed memory is held back only briefly, so that many tests running side by
# side do not each keep the default quarter gigabyte.
cmake -S . -B build-asan "${configure[@]}" -DTOCKSMITH_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:quarantine_size_mb=32 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan 600

# Each fuzz target for 10 seconds (tools/fuzz.sh 60 for the full run).
tools/fuzz.sh 10

# The Windows build, its suite under wine and the installer. The first run on
# a machine also builds Qt for Windows into a cache outside the checkout
# (tools/windows/qt.sh: about 1,900 CPU-seconds); later runs reuse it.
tools/windows.sh --test
