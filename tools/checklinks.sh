#!/usr/bin/env bash
# Checks that every relative link of README.md and docs/*.md resolves: the
# file (or folder) it names, and for a link with #anchor a heading of that
# page whose anchor it is, as the Markdown hosts number them.
#
#   tools/checklinks.sh [FILE.md...]    default: README.md docs/*.md
#
# Prints each broken link as FILE:LINE: TARGET: why, and exits 1 if any.
set -euo pipefail
cd "$(dirname "$0")/.."

# Pages another branch is writing at the same time: a link to one of them
# passes while it is missing, and is checked as any other once it is there.
# Empty this list once they are merged.
pending=()

if [[ $# -eq 0 ]]; then
  set -- README.md docs/*.md
fi

python3 - "${#pending[@]}" "${pending[@]}" "$@" <<'EOF'
import os
import re
import sys

count = int(sys.argv[1])
pending = set(os.path.normpath(p) for p in sys.argv[2:2 + count])
pages = sys.argv[2 + count:]

FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.S)
LINK = re.compile(r"!?\[([^\]]*)\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
INLINE_LINK = re.compile(r"\[([^\]]*)\]\([^)]*\)")


def blank_fences(text):
    """The text with fenced code blocks blanked, line numbers kept."""
    out, inside = [], False
    for line in text.split("\n"):
        if FENCE.match(line):
            inside = not inside
            out.append("")
        else:
            out.append("" if inside else line)
    return "\n".join(out)


def slug(heading):
    """A heading's anchor: its text lower case, punctuation gone, blanks as '-'."""
    text = INLINE_LINK.sub(r"\1", heading)
    text = text.replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


anchors_of = {}


def anchors(path):
    if path not in anchors_of:
        found, seen = set(), {}
        with open(path, encoding="utf-8") as f:
            for line in blank_fences(f.read()).split("\n"):
                m = HEADING.match(line)
                if not m:
                    continue
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else f"{base}-{n}")
        anchors_of[path] = found
    return anchors_of[path]


broken = 0
for page in pages:
    with open(page, encoding="utf-8") as f:
        text = blank_fences(f.read())
    # Code spans hold option syntax such as [--json]; they link nowhere.
    text = CODE_SPAN.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    for m in LINK.finditer(text):
        target = m.group(2)
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
            continue  # http:, https:, mailto:
        line = text.count("\n", 0, m.start()) + 1
        path, _, anchor = target.partition("#")
        resolved = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        why = None
        if not os.path.exists(resolved):
            if os.path.normpath(resolved) in pending:
                continue
            why = "no such file"
        elif anchor:
            if os.path.isdir(resolved) or not resolved.endswith(".md"):
                why = "an anchor into a file that is not a Markdown page"
            elif anchor not in anchors(resolved):
                why = f"no heading with the anchor #{anchor} in {resolved}"
        if why:
            print(f"{page}:{line}: {target}: {why}")
            broken += 1

if broken:
    print(f"{broken} broken link(s)", file=sys.stderr)
sys.exit(1 if broken else 0)
EOF
