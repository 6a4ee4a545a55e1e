#!/usr/bin/env bash
# Cross-builds Qt (base, serial port, charts) for 64-bit Windows from
# Debian's own source packages, once per machine, into a cache outside the
# checkout:
#
#   $cache/qt-<version>-mingw64/            the installed Qt
#   $cache/qt-<version>-mingw64/.complete   written last: the install is whole
#   $cache/qt-<version>-mingw64/mingw64.cmake  the toolchain it was built with
#   $cache/src/                             the source packages as fetched
#   $cache/apt/                             the private deb-src lists
#
# where $cache is ${TOCKSMITH_WINDOWS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/tocksmith-windows}.
# The version is the host Qt's (its moc, rcc and uic build the Windows Qt and
# Tocksmith both). A Qt whose stamp is missing or names another recipe is
# built again. Prints the Qt prefix on standard output.
#
# Usage: tools/windows/qt.sh      (needs tools/deps.sh windows first)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

# Raised whenever the configuration below changes what is installed.
recipe=1
modules=(qt6-base qt6-serialport qt6-charts)

cache=${TOCKSMITH_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tocksmith-windows}
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
version=${host_version%%[+-]*}
prefix=$cache/qt-$version-mingw64
stamp="qt $version mingw64 recipe $recipe"

log() { echo "qt.sh: $*" >&2; }

if [[ -f $prefix/.complete && $(cat "$prefix/.complete") == "$stamp" ]]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache"
# Two builds started at once: the second waits and then finds the first's.
exec 9>"$cache/.lock"
flock 9
if [[ -f $prefix/.complete && $(cat "$prefix/.complete") == "$stamp" ]]; then
  echo "$prefix"
  exit 0
fi

# A private deb-src list made from the machine's own apt sources, with lists
# and caches of its own: the system's apt state is not touched.
fetch_sources() {
  local apt=$cache/apt
  rm -rf "$apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/sources.list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$apt/sources.list"
  done
  local opts=(-o "Dir::Etc::sourcelist=$apt/sources.list"
              -o "Dir::Etc::sourceparts=$apt/sources.list.d"
              -o "Dir::State::Lists=$apt/lists"
              -o "Dir::Cache=$apt/cache"
              -o "Debug::NoLocking=1")
  log "fetching the source packages of ${modules[*]}"
  # Root downloads into root's own cache folder, which apt's sandbox user
  # may not enter.
  [[ $(id -u) -eq 0 ]] && opts+=(-o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq
  mkdir -p "$cache/src"
  (cd "$cache/src" && apt-get "${opts[@]}" source --download-only -qq "${modules[@]}")
}

have_sources() {
  local m
  for m in "${modules[@]}"; do
    compgen -G "$cache/src/${m}_$version*.dsc" >/dev/null || return 1
  done
}

have_sources || { rm -rf "$cache/src"; fetch_sources; }
have_sources || { log "Debian serves no Qt $version source for ${modules[*]}"; exit 1; }

work=$cache/build
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
trap 'rm -rf "$work"' EXIT

# The toolchain lives in the prefix, so that the Qt's own toolchain file
# (qt.toolchain.cmake) names a file that outlives this checkout.
cp "$root/cmake/mingw64.cmake" "$prefix/mingw64.cmake"

for m in "${modules[@]}"; do
  dsc=$(compgen -G "$cache/src/${m}_$version*.dsc" | sort | tail -1)
  dpkg-source --no-check -x "$dsc" "$work/$m" >"$work/$m.unpack.log" 2>&1 ||
    { cat "$work/$m.unpack.log" >&2; exit 1; }
done

jobs=$(nproc)
host=(-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
common=(-G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=Release "${host[@]}"
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF)

# Third-party code comes bundled (the MinGW tree has none of it); D-Bus, SQL
# and OpenSSL are not used on Windows.
# Debian's source drops the Wintab headers, hence no tablet events; OpenGL
# stays (loaded at run time), as the Windows platform plugin needs it.
log "building qtbase $version for Windows ($jobs jobs)"
cmake -S "$work/qt6-base" -B "$work/qt6-base/b" "${common[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_opengl_dynamic=ON >"$work/qt6-base.log" 2>&1 ||
  { tail -40 "$work/qt6-base.log" >&2; exit 1; }
cmake --build "$work/qt6-base/b" -j"$jobs" >>"$work/qt6-base.log" 2>&1 ||
  { tail -40 "$work/qt6-base.log" >&2; exit 1; }
cmake --install "$work/qt6-base/b" >/dev/null

for m in qt6-serialport qt6-charts; do
  log "building $m $version for Windows"
  cmake -S "$work/$m" -B "$work/$m/b" "${common[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/$m.log" 2>&1 ||
    { tail -40 "$work/$m.log" >&2; exit 1; }
  cmake --build "$work/$m/b" -j"$jobs" >>"$work/$m.log" 2>&1 ||
    { tail -40 "$work/$m.log" >&2; exit 1; }
  cmake --install "$work/$m/b" >/dev/null
done

echo "$stamp" >"$prefix/.complete"
log "Qt $version for Windows is in $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
