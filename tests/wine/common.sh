# Shared by the tests that drive the Windows program under Wine from the Linux side. The test
# run (scripts/windows.sh test) sets WINEPREFIX to a fresh prefix and DISPLAY to its Xvfb.
set -euo pipefail
export PATH=/usr/lib/wine:$PATH WINEDEBUG=${WINEDEBUG:--all}
# Both programs speak English here, whatever the machine's language: the pictures and texts
# compared are the English ones. A test of another language sets its own.
export LC_ALL=C.UTF-8
unset LANGUAGE
: "${WINEPREFIX:?set up by scripts/windows.sh test}"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/brasken-wine-XXXXXX")
cleanups=()
cleanup() {
  local c
  for c in "${cleanups[@]}"; do eval "$c" || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The Windows form of a Linux path, on Wine's drive Z: (the root of the Linux file system).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# A private X server; DISPLAY names it afterwards.
start_xvfb() {
  Xvfb -displayfd 5 -screen 0 2560x1600x24 -noreset -nolisten tcp 5>"$tmp/display" 2>/dev/null &
  cleanups+=("kill $!; wait $! 2>/dev/null")
  local i
  for i in $(seq 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
  done
  [ -s "$tmp/display" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -n 1 "$tmp/display")
}

# A fresh Wine prefix of the test's own, for a test that changes the registry.
own_prefix() {
  export WINEPREFIX=$tmp/prefix
  wine64 wineboot -i >/dev/null 2>&1
  wineserver -w
  cleanups+=("WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null")
}

# Waits up to $2 seconds for a window whose title holds $1; prints its id.
find_window() {
  local i id
  for i in $(seq $(( $2 * 10 ))); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Pixels that differ between two pictures of the same size by more than anti-aliasing would
# (a tenth of the range in any channel); "size" when the sizes differ.
differing() {
  local a b
  a=$(identify -format '%wx%h' "$1") b=$(identify -format '%wx%h' "$2")
  [ "$a" = "$b" ] || { echo "size $a vs $b"; return; }
  # compare's status is 1 when the pictures differ at all.
  { compare -metric AE -fuzz 10% "$1" "$2" "${3:-null:}" 2>&1 >/dev/null || true; } | cut -d' ' -f1
}

# The folders of a build test: a game folder with a blank in its name, an empty build root, and
# the code host's folder that serves the port's sources at commit $1 (repo; the test writes its
# setup.bat there).
port_fixture() {
  host=$tmp/host
  repo=$host/quenby/marrowvale/$1
  game=$tmp/${game_name:-Game Folder}
  mkdir -p "$repo" "$game" "$tmp/root"
  : > "$game/game.dat"
}

# The saved state names the game folder and the build root, as a user's earlier choice would;
# config is the launcher's settings folder in the prefix afterwards.
saved_state() {
  local appdata
  appdata=$(wine64 cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
  config=$(wine64 winepath -u "$appdata" 2>/dev/null | tr -d '\r')/brasken-launcher
  mkdir -p "$config"
  json() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
  printf '{\n  "root": "%s",\n  "game": "%s",\n  "built": "",\n  "picked": null\n}' \
    "$(json "$(winpath "$tmp/root")")" "$(json "$(winpath "$game")")" \
    > "$config/marrowvale.json"
}

# Starts the Windows code host $1 on port $2, serving $host; waits until it listens.
start_codehost() {
  wine64 "$1" "$2" "$(winpath "$host")" > "$tmp/codehost.out" 2>&1 &
  cleanups+=("kill $!")
  local i
  for i in $(seq 100); do
    grep -q listening "$tmp/codehost.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q listening "$tmp/codehost.out" || fail "the code host did not start: $(cat "$tmp/codehost.out")"
}
