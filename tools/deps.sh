#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing Tocksmith
# needs, and only those that are missing. Usage: tools/deps.sh run|bench|package|test
# (package: what tools/package.sh needs to make the .deb; bench: the mock
# timedated the benchmark sets the clock through)
set -euo pipefail

# Qt Charts' CMake files need Qt OpenGL's, which Debian 12's qt6-charts-dev
# does not pull in.
want=(cmake ninja-build g++ pkgconf ccache
      qt6-base-dev qt6-serialport-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
      qt6-charts-dev libqt6opengl6-dev libqt6charts6)
if [[ "${1:-run}" == package || "${1:-run}" == test ]]; then
  want+=(dpkg-dev file)
fi
if [[ "${1:-run}" == bench ]]; then
  want+=(dbus-daemon python3-dbusmock)
fi
if [[ "${1:-run}" == test ]]; then
  want+=(desktop-file-utils appstream lintian man-db systemd
         libgtest-dev libgmock-dev googletest
         dbus dbus-daemon python3-dbusmock util-linux chrony
         g++-mingw-w64-x86-64
         clang-14 libclang-rt-14-dev llvm-14)
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=""
[[ $(id -u) -ne 0 ]] && sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
