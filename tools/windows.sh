#!/usr/bin/env bash
# Tocksmith for Windows, built on Debian 12: installs what is missing, builds
# Qt for Windows once (into a cache outside the checkout, see
# tools/windows/qt.sh), then tocksmith.exe, tocksmith-sync.exe and the Windows
# test suite in build-windows/, the portable folder build-windows/dist/ and
# the installer build-windows/Tocksmith-<version>-setup.exe.
#
#   tools/windows.sh          the build, the portable folder and the installer
#   tools/windows.sh --test   that, then the Windows suite under wine, headless,
#                             each program in a wine prefix of its own, and
#                             the installer installed and removed silently
set -euo pipefail
cd "$(dirname "$0")/.."

test=0
case "${1:-}" in
  "") ;;
  --test) test=1 ;;
  *) echo "usage: tools/windows.sh [--test]" >&2; exit 2 ;;
esac

tools/deps.sh windows
qt=$(tools/windows/qt.sh)

# Builds from any checkout of the project share one compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=$(nproc)

cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw64.cmake" -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build build-windows -j"$jobs"
echo "Portable folder: build-windows/dist/" >&2
echo "Installer: $(ls build-windows/Tocksmith-*-setup.exe)" >&2

[[ $test == 1 ]] || exit 0

# No test may move the real clock: the whole run goes without the right to
# (winerun.sh drops it again for each wine process). The end-to-end tests
# (label "sleeps") mostly wait on real-time calls and run beside the others,
# which hold one slot of the build's "cpu" resource each (one per core).
setpriv --bounding-set=-sys_time --inh-caps=-sys_time \
  ctest --test-dir build-windows --output-on-failure --timeout 600 -j"$((jobs + 6))"
