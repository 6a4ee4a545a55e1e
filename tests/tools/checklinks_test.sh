#!/usr/bin/env bash
# tools/checklinks.sh on a small tree of pages: every kind of broken link is
# reported with its page and line, and nothing else is; links in code are
# no links; a pending page passes while it is missing and is checked once
# it is there.
# Usage: checklinks_test.sh SOURCE_DIR
set -euo pipefail
src=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/tools" "$tree/docs/screenshots"
cp "$src/tools/checklinks.sh" "$tree/tools/"
touch "$tree/docs/screenshots/shown.png"

cat >"$tree/README.md" <<'EOF'
# Top
## Europe's telephone time (TF.583)
## Holding a modem to 1200 bit/s
## Twice
## Twice
Good: [a](#europes-telephone-time-tf583) [b](#holding-a-modem-to-1200-bits)
[c](#twice-1) [d](docs/page.md) [e](docs/page.md#the-console-tocksmith-sync)
![f](docs/screenshots/shown.png) [g](https://example.org/none.md) [h
across a line](docs/page.md#top-of-page) [i](docs/)
Code: `[--json](nowhere.md)` and `a span
[across](nowhere.md) lines`
```
[fenced](nowhere.md)
```
Pending: [p](docs/pending.md#whatever)
Broken: [x](#twice-2)
[y](docs/missing.md)
![z](docs/screenshots/missing.png)
[w](docs/page.md#nope) [v](docs/screenshots/shown.png#top)
EOF
cat >"$tree/docs/page.md" <<'EOF'
# Top of page
## The console: `tocksmith-sync`
[up](../README.md#top) [down](../README.md#not-there)
EOF

expect_report() {
  local what=$1 expected=$2 actual status=0
  actual=$(cd "$tree" && tools/checklinks.sh 2>/dev/null) || status=$?
  if [[ "$actual" != "$expected" ]]; then
    printf '%s: reported\n%s\nexpected\n%s\n' "$what" "$actual" "$expected"
    exit 1
  fi
  local want_status=0
  [[ -z "$expected" ]] || want_status=1
  if [[ $status != "$want_status" ]]; then
    echo "$what: exit status $status, expected $want_status"
    exit 1
  fi
}

broken='README.md:16: #twice-2: no heading with the anchor #twice-2 in README.md
README.md:17: docs/missing.md: no such file
README.md:18: docs/screenshots/missing.png: no such file
README.md:19: docs/page.md#nope: no heading with the anchor #nope in docs/page.md
README.md:19: docs/screenshots/shown.png#top: an anchor into a file that is not a Markdown page
docs/page.md:3: ../README.md#not-there: no heading with the anchor #not-there in README.md'

# The pending page is the tree's own, not the project's.
sed -i 's|^pending=(.*)$|pending=(docs/pending.md)|' "$tree/tools/checklinks.sh"
expect_report "pending page missing" "$broken"

printf '# Pending\n' >"$tree/docs/pending.md"
expect_report "pending page there" "README.md:15: docs/pending.md#whatever: no heading with the anchor #whatever in docs/pending.md
$broken"

printf '# Pending\n## Whatever\n' >"$tree/docs/pending.md"
sed -i '/^Broken:/,$d' "$tree/README.md"
sed -i 's| \[down\](../README.md#not-there)||' "$tree/docs/page.md"
expect_report "nothing broken" ""
echo "ok"
