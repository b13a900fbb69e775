#!/usr/bin/env bash
# The Windows program's screenshot mode under Wine draws the same pictures as the Linux
# program: the same layout, colours and texts; anti-aliasing may differ a little. At scale 2
# Wine's display is set to 192 DPI (LogPixels), and the Linux program gets Xft.dpi 192: the
# window opens at 1800x1160 device pixels and draws its text at twice the size, not stretched.
# A static Cairo whose mutexes were never initialised hangs here at the first font.
. "$(dirname "$0")/common.sh"
win=$1 linux=$2 scale=${3:-1}
start_xvfb
own_prefix
if [ "$scale" = 2 ]; then
  wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
  wineserver -w
  echo 'Xft.dpi: 192' | xrdb -merge
fi
want_size=$((900 * scale))x$((580 * scale))

mkdir -p "$tmp/linux" "$tmp/windows"
SDL_RENDER_DRIVER=software TMPDIR=$tmp timeout 120 "$linux" -shots "$tmp/linux" ||
  fail "the Linux program's screenshot mode ended with status $?"

timeout 180 wine64 "$win" -shots "$(winpath "$tmp/windows")" &
run=$!
id=$(find_window brasken 60) || fail "no window of the Windows program appeared"
size=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
status=0
wait $run || status=$?
[ $status -eq 0 ] || fail "the Windows program's screenshot mode ended with status $status (124: it hung)"
[ "$size" = "$want_size" ] || fail "the window is $size device pixels, not $want_size"
echo "window: $size"

# The texts that rightly differ between the systems, in window units: the folders shown (each
# system's own paths) and the manifest's note for the system.
masks=(
  "screen-0.png 50,186,700,210" "screen-0.png 50,294,700,314" "screen-0.png 30,372,870,440"
  "screen-1.png 50,294,700,314" "screen-1.png 30,372,870,440"
  "screen-4.png 30,156,700,176"
)
mask() {  # picture, name: paints the picture's masked rectangles black, in place
  local m draw=()
  for m in "${masks[@]}"; do
    [ "${m%% *}" = "$2" ] || continue
    IFS=, read -r x0 y0 x1 y1 <<<"${m#* }"
    draw+=(-draw "rectangle $((x0 * scale)),$((y0 * scale)),$((x1 * scale)),$((y1 * scale))")
  done
  [ ${#draw[@]} -eq 0 ] || mogrify -fill black "${draw[@]}" "$1"
}

n=0
for l in "$tmp"/linux/screen-*.png; do
  name=$(basename "$l")
  w=$tmp/windows/$name
  [ -f "$w" ] || fail "the Windows program wrote no $name"
  mask "$l" "$name"
  mask "$w" "$name"
  d=$(differing "$l" "$w" "$tmp/diff-$name")
  pixels=$((900 * 580 * scale * scale))
  echo "$name: $d of $pixels pixels differ"
  case "$d" in
    size*) fail "$name: $d" ;;
  esac
  # Anti-aliasing along the edges of glyphs and curves, never a moved or missing element.
  [ -z "${BRASKEN_KEEP:-}" ] || { cp "$l" "$BRASKEN_KEEP/linux-$name"; cp "$w" "$BRASKEN_KEEP/windows-$name"; cp "$tmp/diff-$name" "$BRASKEN_KEEP/"; }
  [ -n "${BRASKEN_KEEP:-}" ] || [ "$d" -le $((pixels / 500)) ] || {
    fail "$name differs from the Linux picture in $d pixels"
  }
  n=$((n + 1))
done
[ $n -gt 0 ] || fail "the Linux program wrote no pictures"
[ "$(ls "$tmp"/windows/screen-*.png | wc -l)" -eq $n ] || fail "the two programs wrote different numbers of pictures"
echo "ok: $n pictures alike at scale $scale"
