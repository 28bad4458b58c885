#!/bin/sh
# The doors' check (cmake/doors.cmake) on a small tree of its own: the tree passes, and each
# include that reaches past a door fails it with the file named. Usage: check.sh CMAKE SOURCE_DIR
set -u
cmake=$1 src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/rostra-doors.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

put() { mkdir -p "$work/$(dirname "$1")" && printf '%s\n' "$2" >"$work/$1"; }
check() { "$cmake" -DROSTRA_ROOT="$work" -P "$src/cmake/doors.cmake" >"$work/out" 2>&1; }

put src/platform/files/dfile.cpp '#include "platform/files/dfile_int.h"'
put src/store.cpp '#include "store.h"'
put tools/rostra-tool/book/book.h '#include "book/hooks.h"'
put tools/rostra-tool/book/datafile.cpp '#include "store.h"'
put tools/rostra-tool/sync/sync_p.h '#include "sync/sync.h"'
put tools/rostra-tool/sync/sync.cpp '#include "sync/sync_p.h"'
put tools/rostra-tool/export/vdir.cpp '#include "sync/sync.h"
#include "book/book.h"'
put tools/rostra-tool/main.cpp '#include "sync/sync.h"'
check || { cat "$work/out"; fail "a tree with its doors shut is refused"; }

# Each case: the file, the include it gets, what the message names.
while IFS='|' read -r file include named; do
  cp "$work/$file" "$work/kept" 2>/dev/null || : >"$work/kept"
  printf '#include "%s"\n' "$include" >>"$work/$file"
  check && fail "$file including $include passes"
  grep -q "$named" "$work/out" || { cat "$work/out"; fail "$file including $include: not named"; }
  mv "$work/kept" "$work/$file"
done <<'CASES'
src/help.cpp|platform/files/dfile_int.h|src/help.cpp: includes platform/files/dfile_int.h
tools/rostra-tool/main.cpp|store.h|main.cpp: includes store.h
tools/rostra-tool/export/vdir.cpp|store.h|vdir.cpp: includes store.h
tools/rostra-tool/export/vdir.cpp|sync/sync_p.h|vdir.cpp: includes sync/sync_p.h
tools/rostra-tool/main.cpp|book/hooks.h|main.cpp: includes book/hooks.h
CASES
check || { cat "$work/out"; fail "the tree put back is refused"; }
echo "doors: every case caught"
