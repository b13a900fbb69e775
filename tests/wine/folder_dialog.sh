#!/usr/bin/env bash
# The folder dialog of the Windows program under Wine: "Choose folder…" on the start screen opens
# the system's own folder dialog, titled as the launcher asks, in the launcher's current folder;
# a game folder whose name holds letters beyond ASCII, pasted into it, comes back whole, and the
# launcher takes it (the state that Build saves names it).
. "$(dirname "$0")/common.sh"
launcher=$1
start_xvfb
own_prefix

game="$tmp/Jeux José 游戏"
mkdir -p "$game"
: > "$game/game.dat"
appdata=$(wine64 cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
config=$(wine64 winepath -u "$appdata" 2>/dev/null | tr -d '\r')/brasken-launcher

(cd "$tmp" && exec wine64 "$launcher" > "$tmp/launcher.out" 2>&1) &
cleanups+=("kill $! 2>/dev/null")
win=$(find_window "brasken" 60) || fail "the launcher showed no window: $(cat "$tmp/launcher.out")"
sleep 2
# The main button's colour at (749, 505) while no game is found: it is off.
pixel() { import -window "$win" -crop 1x1+749+505 txt:- 2>/dev/null | tail -n 1 | awk '{print $3}'; }
off=$(pixel)
# "Choose folder…" is at (674, 162), 170 by 40, at scale 1.
xdotool mousemove --window "$win" 759 182 click 1
started=$(date +%s%N)
dialog=$(find_window "The folder Marrow Vale is installed in" 30) ||
  fail "no folder dialog titled \"The folder Marrow Vale is installed in\""
echo "the dialog showed after $(( ($(date +%s%N) - started) / 1000000 )) ms"
# The path goes in through the clipboard, as a user pastes it: xdotool types a letter that the
# keyboard map lacks (é, 游) by remapping a spare key for it, and a program that reads the map
# late, as a busy Wine does, then takes another letter.
printf '%s' "$(winpath "$game")" | xclip -selection clipboard -i 2>/dev/null
cleanups+=("pkill -f 'xclip -selection clipboard' 2>/dev/null")
open() { xdotool search --name "The folder Marrow Vale is installed in" >/dev/null 2>&1; }
# Input that comes before a busy Wine has the dialog ready to take it is lost, as a user's early
# keystrokes would be: the user's way is to see the dialog still open, and paste again.
for try in 1 2 3; do
  sleep 1
  open || break
  # Without a window manager nothing takes the focus by itself: a click in the "File name"
  # box, which Wine's dialog has at its bottom, 45 pixels up, two thirds across.
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  xdotool mousemove --window "$dialog" $(( WIDTH * 2 / 3 )) $(( HEIGHT - 45 )) click 1
  sleep 0.3
  xdotool key ctrl+a ctrl+v
  sleep 0.3
  xdotool key Return
  sleep 1
  # Typed into a folder dialog, a folder's path opens it; the second Enter picks it.
  if open; then
    xdotool key Return
  fi
  for i in $(seq 50); do
    open || break
    sleep 0.1
  done
  open && echo "the dialog took no path on try $try"
done
open && fail "the folder dialog stayed open"
# The first frame with the chosen folder may wait for the system's fonts (its name holds
# Chinese letters, which no font of the embedded ones has): the button turns on with it.
for i in $(seq 100); do
  [ "$(pixel)" != "$off" ] && break
  sleep 0.1
done
[ "$(pixel)" != "$off" ] || fail "the main button never turned on after the folder was chosen"
# "Build my brasken" at (634, 478), 230 by 54: the build saves the state first.
xdotool mousemove --window "$win" 749 505 click 1
for i in $(seq 100); do
  [ -f "$config/marrowvale.json" ] && break
  sleep 0.1
done
[ -f "$config/marrowvale.json" ] || fail "no state was saved"
chosen=$(sed -n 's/^  "game": "\(.*\)",$/\1/p' "$config/marrowvale.json" | sed 's/\\\\/\\/g')
[ "$chosen" = "$(winpath "$game")" ] || fail "the launcher took \"$chosen\""
echo "ok: the folder dialog gave $chosen"
