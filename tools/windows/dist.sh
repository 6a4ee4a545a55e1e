#!/usr/bin/env bash
# Lays out the portable folder of the Windows build: the programs, every DLL
# they need (found by walking the imports of each program and DLL with
# objdump, in Qt's and the MinGW runtime's folders; the rest are Windows'
# own), Qt's platform and style plug-ins, the settings template, Readme.txt
# and the icon, without debugging information. Also writes the installer's lists of those files. Run by the
# build (tools/windows/CMakeLists.txt, target tocksmith-dist).
#
#   dist.sh OUT OBJDUMP DLL_DIRS(:-separated) PLUGIN_DIR FILES...
set -euo pipefail
out=$1 objdump=$2 dll_dirs=$3 plugins=$4
shift 4

IFS=':' read -r -a search <<<"$dll_dirs"
rm -rf "$out"
mkdir -p "$out"

# Qt finds its plug-ins in these folders beside the program.
plugin_files=(platforms/qwindows.dll styles/qwindowsvistastyle.dll)

declare -A seen=()
queue=()
for f in "$@"; do
  cp "$f" "$out/"
  [[ $f == *.exe || $f == *.dll ]] && queue+=("$out/$(basename "$f")")
done
for p in "${plugin_files[@]}"; do
  mkdir -p "$out/$(dirname "$p")"
  cp "$plugins/$p" "$out/$p"
  queue+=("$out/$p")
done

find_dll() {
  local name=$1 dir hit
  for dir in "${search[@]}"; do
    hit=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
    [[ -n $hit ]] && { echo "$hit"; return 0; }
  done
  return 1
}

while [[ ${#queue[@]} -gt 0 ]]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [[ -n ${seen[$key]:-} ]] && continue
    seen[$key]=1
    if path=$(find_dll "$dll"); then
      cp "$path" "$out/"
      queue+=("$out/$(basename "$path")")
    fi
  done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# Symbols and debugging information are no use to a user: the C++
# runtime's alone are 20 MB.
strip=${objdump%objdump}strip
find "$out" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec "$strip" --strip-all {} +

# The installer's lists: what to install, and what to remove again.
(cd "$out" && find . -type f | sed 's|^\./||' | sort) >"$out.files"
{
  while read -r f; do
    dir=$(dirname "$f")
    echo "SetOutPath \"\$INSTDIR${dir:+\\${dir//\//\\}}\""
    echo "File \"/oname=$(basename "$f")\" \"$out/$f\""
  done <"$out.files"
  echo 'SetOutPath "$INSTDIR"'
} | sed 's|\\\.\"|"|' >"$out.install.nsh"
{
  while read -r f; do echo "Delete \"\$INSTDIR\\${f//\//\\}\""; done <"$out.files"
  (cd "$out" && find . -mindepth 1 -type d | sort -r | sed 's|^\./||') |
    while read -r d; do echo "RMDir \"\$INSTDIR\\${d//\//\\}\""; done
} >"$out.uninstall.nsh"
echo "dist.sh: $(wc -l <"$out.files") files in $out ($(du -sh "$out" | cut -f1))"
