# Shared by the tests that drive the Windows program under Wine from the Linux side. The test
# run (scripts/windows.sh test) sets WINEPREFIX to a fresh prefix and DISPLAY to its Xvfb.
set -euo pipefail
export PATH=/usr/lib/wine:$PATH WINEDEBUG=${WINEDEBUG:--all}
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
