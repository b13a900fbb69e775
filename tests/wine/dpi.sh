#!/usr/bin/env bash
# Display scales under Wine: the launcher started at 144 and 192 DPI (Wine's LogPixels) opens at
# that scale; a window of the launcher's kind told that it moved to a monitor of another scale
# (WM_DPICHANGED from its own thread, as Windows sends it; dpi-check) takes the suggested
# rectangle and hears the new scale, which the frame loop then draws at.
. "$(dirname "$0")/common.sh"
launcher=$1 dpiCheck=$2
start_xvfb
own_prefix

# Read when a program starts: the server ends first, which writes the registry out.
dpi_setting() {
  wineserver -w
  wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -w
}
# The window's picture once it has been this size and unchanged for a moment.
picture() {  # window, size, file
  local i size
  for i in $(seq 100); do
    size=$(xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: //p')
    [ "$size" = "$2" ] && break
    sleep 0.1
  done
  [ "$size" = "$2" ] || fail "the window is $size device pixels, not $2"
  sleep 1.5
  import -window "$1" "$3"
}

for dpi in 144 192; do
  dpi_setting "$dpi"
  (cd "$tmp" && exec wine64 "$launcher" > /dev/null 2>&1) &
  id=$(find_window brasken 60) || fail "no window at $dpi DPI"
  picture "$id" "$((900 * dpi / 96))x$((580 * dpi / 96))" "$tmp/started-$dpi.png"
  kill $! 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver -w
done

dpi_setting 96
(cd "$tmp" && exec wine64 "$launcher" > /dev/null 2>&1) &
id=$(find_window brasken 60) || fail "no window at 96 DPI"
picture "$id" 900x580 "$tmp/at-96.png"
kill $! 2>/dev/null || true
wine64 "$dpiCheck" || fail "a window moved to another scale did not follow it"
if [ -n "${BRASKEN_WINE_PICTURES:-}" ]; then
  cp "$tmp"/at-96.png "$tmp"/started-*.png "$BRASKEN_WINE_PICTURES/"
fi
echo "ok: the window opens at the display's scale and follows a move to another"
