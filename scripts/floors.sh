#!/usr/bin/env bash
# Checks the floors: a unit of src/<room>/ or tests/<room>/ includes headers of its own room and
# of the rooms below it only (base, platform, game, sources, builds, ui, app, from the ground
# up). The build keeps them for the sources already (each room's library sees only the headers
# below it); this check also covers the tests and a build without symbolic links.
. "$(dirname "$0")/lib.sh"

rooms=(base platform game sources builds ui app)
floor() {
  local i
  for i in "${!rooms[@]}"; do
    [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

bad=0
while IFS= read -r file; do
  room=$(cut -d/ -f2 <<<"$file")
  own=$(floor "$room")
  [ "$own" -ge 0 ] || continue
  while IFS=: read -r line inc; do
    other=${inc%%/*}
    level=$(floor "$other")
    if [ "$level" -gt "$own" ]; then
      echo "$file:$line: the $room room includes $inc, a room above it" >&2
      bad=1
    fi
  done < <(grep -n -o -E '^#include "[a-z_]+/[^"]+"' "$file" | sed -E 's/:#include "/:/; s/"$//')
done < <(find src tests -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.in' \) | sort)
[ $bad -eq 0 ] || die "includes that reach up a floor (see above)"
log "every include stays on its floor or below"
