#!/usr/bin/env bash
# The READMEs and docs/ link only to files inside the repository: every
# Markdown link and every file name ending in .md that they mention (in
# backticks or plain) names a file that exists, relative to the document or
# to the repository root. Web links are not followed.
#   links_test.sh <source dir>
set -euo pipefail
src="$1"
cd "$src"
status=0
mapfile -t docs < <(git ls-files 'README.md' '*/README.md' 'docs/*.md' 2>/dev/null || true)
[ ${#docs[@]} -gt 0 ] || mapfile -t docs < <(find . -path ./build -prune -o \( -name README.md -o -path './docs/*.md' \) -print)
for doc in "${docs[@]}"; do
  dir="$(dirname "$doc")"
  # Markdown links: ](target) without a web address, outside fenced code
  # blocks (where "](" is code, a lambda for one); file names ending in .md.
  prose="$(awk '/^ *```/ { fenced = !fenced; next } !fenced' "$doc")"
  mapfile -t targets < <({ grep -o '](\([^)]*\))' <<<"$prose" | sed 's/^](\(.*\))$/\1/' || true;
                           grep -o '[A-Za-z0-9_./-]*\.md\b' "$doc" || true; } |
                         { grep -v -E '^(https?:|mailto:|#)' || true; } | sed 's/#.*//' | sort -u)
  for t in "${targets[@]}"; do
    [ -n "$t" ] || continue
    if [ ! -e "$dir/$t" ] && [ ! -e "$t" ]; then
      echo "$doc: $t is not in the repository"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "links of ${#docs[@]} documents checked"
exit $status
