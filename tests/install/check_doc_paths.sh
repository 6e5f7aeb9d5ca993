#!/usr/bin/env bash
# The files and folders docs/getting-started.md names exist once the README's
# commands have run: paths in backticks and link targets, in the source tree,
# or (under build-run/ or build/, the folders ./run.sh and ./test.sh build
# in) in this build folder, which builds the same programs.
set -uo pipefail
source="$1"; build="$2"
doc="$source/docs/getting-started.md"
status=0
check() {   # PATH as the document writes it, FOLDER it is relative to
  local p="$1" base="$2" where
  case "$p" in
    build-run/*) where="$build/${p#build-run/}" ;;
    build/*) where="$build/${p#build/}" ;;
    *) where="$base/$p" ;;
  esac
  if [ ! -e "$where" ]; then echo "$doc names \"$p\", which does not exist"; status=1; fi
}
# Paths as a reader sees them: backticked words and link texts that look like
# paths (a slash, no blanks, no variables), from the repository's root.
looks_like_path() { grep -E '^[A-Za-z0-9_-][A-Za-z0-9_.-]*(/[A-Za-z0-9_.-]+)+/?$'; }
while read -r p; do check "$p" "$source"; done < <(
  { grep -o '`[^`]*`' "$doc" | tr -d '`'; grep -oE '\[[^]]+\]\(' "$doc" | sed -E 's/^\[(.*)\]\($/\1/'; } | looks_like_path)
# Link targets, relative to docs/.
while read -r p; do check "$p" "$source/docs"; done < <(
  grep -oE '\]\([A-Za-z0-9_./-]+\)' "$doc" | sed -E 's/^\]\((.*)\)$/\1/')
[ $status -eq 0 ] && echo "every path docs/getting-started.md names exists"
exit $status
