#!/usr/bin/env bash
# Each manual page renders at 80 columns without a warning from man or groff.
# Usage: man_pages_test.sh FOLDER_OF_PAGES
set -euo pipefail
status=0
count=0
for page in "$1"/*.1.gz; do
  count=$((count + 1))
  err=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || {
    echo "$(basename "$page"): man failed"; status=1; }
  if [[ -n "$err" ]]; then
    echo "$(basename "$page"):"; echo "$err"; status=1
  fi
done
[[ $count -gt 0 ]] || { echo "no manual pages in $1"; exit 1; }
[[ $status -eq 0 ]] && echo "$count manual pages render without warnings"
exit $status
