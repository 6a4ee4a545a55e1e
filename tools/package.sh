#!/usr/bin/env bash
# Builds the Debian package in build-pkg/:
#   tools/package.sh
#   sudo apt install ./build-pkg/tocksmith_*.deb
# A release build for a system installation (prefix /usr), packed by CPack;
# its dependencies are computed from the programs. Notes: docs/packaging.md.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh package

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# Debian's hardening flags, as a package built by Debian's own tools gets them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOCKSMITH_BUILD_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-pkg -j"$(nproc)"
rm -f build-pkg/tocksmith_*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
ls build-pkg/tocksmith_*.deb
