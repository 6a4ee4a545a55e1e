#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing Tocksmith
# needs, and only those that are missing. Usage:
# tools/deps.sh run|bench|package|test|windows
# (package: what tools/package.sh needs to make the .deb; bench: the mock
# timedated the benchmark sets the clock through; test also unpacks NTPsec's
# ntpd into build-deps/, see below; windows: what tools/windows.sh needs to
# cross-build Qt and Tocksmith for Windows, package and run them under wine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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
         clang-14 libclang-rt-14-dev llvm-14
         libbsd0 libcap2 libssl3)
fi

# The host Qt's tools (moc, rcc, uic) build the Windows Qt and Tocksmith too,
# so their version is the Windows Qt's; dpkg-dev unpacks Qt's source packages;
# googletest is built from its source for Windows; the installer's 64-bit
# stub is in nsis; wine64 runs the programs and tests, headless under Xvfb.
if [[ "${1:-run}" == windows ]]; then
  want+=(dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64 binutils-mingw-w64-x86-64
         googletest nsis wine wine64 xvfb xauth util-linux python3 xdotool)
fi

sudo=""
[[ $(id -u) -ne 0 ]] && sudo=sudo

# NTPsec's ntpd reads the shared-memory reference clock in the tests. It is
# unpacked from Debian's package into build-deps/ntpsec and run from there,
# never installed: installing it would set up and start a time service that
# disciplines this machine's clock (and replace chrony). Its libraries are in
# the list above.
unpack_ntpd() {
  local dest=$root/build-deps/ntpsec
  [[ -x $dest/usr/sbin/ntpd ]] && return 0
  local tmp
  tmp=$(mktemp -d)
  if ! (cd "$tmp" && apt-get download -qq ntpsec 2>/dev/null); then
    $sudo apt-get update -qq
    (cd "$tmp" && apt-get download -qq ntpsec)
  fi
  rm -rf "$dest"
  mkdir -p "$dest"
  dpkg-deb -x "$tmp"/ntpsec_*.deb "$dest"
  rm -rf "$tmp"
}

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [[ "${1:-run}" == test ]]; then
  unpack_ntpd
fi
