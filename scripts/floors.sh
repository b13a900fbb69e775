#!/usr/bin/env bash
# Checks the floors: a unit of src/<room>/ or tests/<room>/ includes headers of its own room and
# of the rooms below it only (base, platform, game, sources, builds, ui, app, from the ground
# up). The build keeps them for the sources already (each room's library sees only the headers
# below it); this check also covers the tests and a build without symbolic links.
. "$(dirname "$0")/lib.sh"

mapfile -t files < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) | sort)
# One pass over every file: the room is the folder under src/ or tests/, the floor its place in
# the list; an include of a room with a higher floor is reported with its place.
bad=$(awk '
  BEGIN { n = split("base platform game sources builds ui app", r, " "); for (i = 1; i <= n; i++) floor[r[i]] = i }
  FNR == 1 { split(FILENAME, p, "/"); own = (p[2] in floor) ? floor[p[2]] : 0 }
  own && /^#include "[a-z_]+\/[^"]+"/ {
    inc = $0; sub(/^#include "/, "", inc); sub(/".*/, "", inc)
    split(inc, q, "/")
    if ((q[1] in floor) && floor[q[1]] > own)
      printf "%s:%d: the %s room includes %s, a room above it\n", FILENAME, FNR, p[2], inc
  }' "${files[@]}")
if [ -n "$bad" ]; then
  printf '%s\n' "$bad" >&2
  die "includes that reach up a floor (see above)"
fi
log "every include stays on its floor or below"
