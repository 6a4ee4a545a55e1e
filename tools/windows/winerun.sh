#!/usr/bin/env bash
# Runs a Windows program of a cross build under wine: CTest's emulator in the
# Windows build (cmake/wine.cmake), and the runner of the Windows tests.
#
#   winerun.sh BUILD/wine.env PROGRAM.exe [ARGUMENTS...]
#   winerun.sh BUILD/wine.env --script SCRIPT [ARGUMENTS...]
#
# The second form runs a bash script in the prepared prefix instead, for a
# test that runs several programs there (WINEPREFIX is set; it calls wine).
#
# wine.env names the folders of the DLLs the program needs and where the
# build keeps its template wine prefix. Each run gets a private copy of the
# template (WINEPREFIX), removed afterwards with its wine server; none can
# reach another's registry or drive C:. Runs without the right to set the
# clock; headless under an Xvfb of its own when there is no display. TOCKSMITH_WINE_KEEP=1
# keeps the prefix and prints where it is.
set -euo pipefail
env_file=$1
shift
# shellcheck source=/dev/null
source "$env_file"

export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install wine's .NET and HTML engines: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH=$TOCKSMITH_WINE_DLL_PATH
export QT_PLUGIN_PATH=$TOCKSMITH_WINE_QT_PLUGINS

# The template: one fresh prefix per build and wine version, made once, under
# a lock, since every test would otherwise spend seconds in wineboot.
version=$(wine --version 2>/dev/null)
template=$TOCKSMITH_WINE_TEMPLATES/${version// /_}
if [[ ! -f $template/.complete ]]; then
  mkdir -p "$TOCKSMITH_WINE_TEMPLATES"
  exec 9>"$TOCKSMITH_WINE_TEMPLATES/.lock"
  flock 9
  if [[ ! -f $template/.complete ]]; then
    rm -rf "$template"
    WINEPREFIX=$template wineboot --init >/dev/null 2>&1
    WINEPREFIX=$template wineserver --wait
    touch "$template/.complete"
  fi
  exec 9>&-
fi

run=$(mktemp -d "${TMPDIR:-/tmp}/tocksmith-wine.XXXXXX")
export WINEPREFIX=$run/prefix
xvfb=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  if [[ ${TOCKSMITH_WINE_KEEP:-0} == 1 ]]; then
    echo "winerun.sh: wine prefix kept in $WINEPREFIX" >&2
  else
    rm -rf "$run"
  fi
}
trap cleanup EXIT
# A test's time-out ends the run with SIGTERM: clean up then too.
trap 'exit 143' TERM INT HUP
# The system DLLs (most of the prefix's 700 MB) are only read once the prefix
# is made, so they are linked; everything a program may write is copied.
mkdir -p "$WINEPREFIX"
cp -a "$template/." "$WINEPREFIX/"
for shared in drive_c/windows/system32 drive_c/windows/winsxs; do
  rm -rf "${WINEPREFIX:?}/$shared"
  cp -al "$template/$shared" "$WINEPREFIX/$shared"
done

run_with=(wine)
if [[ ${1:-} == --script ]]; then
  shift
  run_with=(bash)
fi
# Headless, an X server of the run's own. It picks a free display itself
# (-displayfd): runs side by side would race for one with xvfb-run -a, and
# the loser fails on the other's authorisation.
if [[ -z ${DISPLAY:-} ]]; then
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $run/display ]] && break
    sleep 0.05
  done
  [[ -s $run/display ]] || { echo "winerun.sh: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(<"$run/display")
fi
setpriv --bounding-set=-sys_time --inh-caps=-sys_time "${run_with[@]}" "$@"
