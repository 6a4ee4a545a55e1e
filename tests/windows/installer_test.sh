#!/usr/bin/env bash
# The installer in a wine prefix of its own (tools/windows/winerun.sh
# --script makes it and removes it): a silent install puts the programs with
# every DLL they need into Program Files\Tocksmith (the installed
# tocksmith-sync runs with no other folder of DLLs on its path), a Start menu
# entry, and an entry in the programs list; /DAILYTASK adds the daily task.
# A silent uninstall removes all of it and leaves the user's settings.
#
#   installer_test.sh SETUP.exe [--daily-task]
set -euo pipefail
setup=$1
daily=${2:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() { # description, command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}

drive=$WINEPREFIX/drive_c
dir="$drive/Program Files/Tocksmith"
link="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Tocksmith.lnk"
task="$drive/windows/system32/tasks/Tocksmith daily clock setting"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tocksmith'
settings="$drive/users/$(id -un)/AppData/Roaming/Tocksmith"

registry() { # value name: prints its data, or nothing
  wine reg query "$key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

cp "$setup" "$drive/setup.exe"
args=(/S)
[[ $daily == --daily-task ]] && args+=(/DAILYTASK)
wine 'C:\setup.exe' "${args[@]}"
wineserver --wait

for f in tocksmith.exe tocksmith-sync.exe Uninstall.exe Qt6Core.dll Qt6Widgets.dll Qt6Charts.dll \
         Qt6SerialPort.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
         platforms/qwindows.dll styles/qwindowsvistastyle.dll TOCKSET.TKT Readme.txt tocksmith.ico; do
  check "installed $f" test -s "$dir/$f"
done
check "Start menu entry" test -s "$link"
check "programs list: name" test "$(registry DisplayName)" = Tocksmith
check "programs list: uninstaller" test "$(registry UninstallString)" = '"C:\Program Files\Tocksmith\Uninstall.exe"'
check "programs list: quiet uninstaller" test "$(registry QuietUninstallString)" = '"C:\Program Files\Tocksmith\Uninstall.exe" /S'
check "programs list: version" test -n "$(registry DisplayVersion)"
if [[ $daily == --daily-task ]]; then
  # wine's scheduler keeps a task's name, description and settings, but
  # neither its trigger nor its command: those only real Windows shows.
  check "daily task made" grep -q 'Sets the clock from the time service chosen in Tocksmith' "$task"
else
  check "no daily task unless chosen" test ! -e "$task"
fi

# The installed programs find everything they need in their own folder.
help=$(WINEPATH= wine 'C:\Program Files\Tocksmith\tocksmith-sync.exe' --help 2>&1 | tr -d '\r')
check "installed tocksmith-sync runs on its own DLLs" grep -q '^Usage: tocksmith-sync' <<<"$help"
version=$(WINEPATH= QT_PLUGIN_PATH= wine 'C:\Program Files\Tocksmith\tocksmith.exe' --version 2>&1 | tr -d '\r')
check "installed tocksmith runs on its own DLLs" grep -q '^tocksmith ' <<<"$version"

# A user's settings, as the program keeps them for an installed copy.
mkdir -p "$settings"
printf 'kept\r\n' >"$settings/TOCKSET.TKD"

wine 'C:\Program Files\Tocksmith\Uninstall.exe' /S
wineserver --wait
check "program folder removed" test ! -e "$dir"
check "Start menu entry removed" test ! -e "$link"
check "programs list entry removed" test -z "$(registry DisplayName)"
check "daily task removed" test ! -e "$task"
check "user's settings kept" test "$(cat "$settings/TOCKSET.TKD")" = $'kept\r'
echo "installer test passed"
