#!/usr/bin/env bash
# Screen readers under Wine: a UI Automation client (the flat API, which Wine serves) reads the
# start screen's elements by name; an MSAA client presses Build by its default action, hears
# the focus move when Tab is pressed, and hears the build's end as a live region. Wine stubs UI
# Automation's patterns and events: pressing and events through UI Automation are tested in
# process (access_test) and need a look on a real Windows (README).
. "$(dirname "$0")/common.sh"
launcher=$1 codehost=$2 port=$3 commit=$4 uia=$5 msaa=$6 units=$7
start_xvfb
own_prefix

# The providers in process, where the unit tests could not make a window (no X server).
timeout 120 wine64 "$units" --gtest_filter='AccessWindows.*' > "$tmp/units.out" 2>&1 ||
  { tr -d '\r' < "$tmp/units.out"; fail "the providers' tests failed"; }
grep -q '\[  PASSED  \] 2 tests' "$tmp/units.out" || { tr -d '\r' < "$tmp/units.out"; fail "the providers' tests did not all run"; }
echo "ok: the providers' tests in process"

port_fixture "$commit"
printf '%s\r\n' '@echo off' \
  'echo [1/2] Checking the game' \
  'ping -n 6 127.0.0.1 >nul' \
  '(echo @echo off& echo echo play)>"Marrow Vale.cmd"' \
  'echo [2/2] Done' \
  'exit /b 0' > "$repo/setup.bat"
saved_state
start_codehost "$codehost" "$port"

title="brasken installer"
wine64 "$launcher" > "$tmp/launcher.out" 2>&1 &
cleanups+=("kill $! 2>/dev/null")
id=$(find_window "$title" 60) || fail "no window"

# The tree as UI Automation's flat API reads it, from another process.
timeout 60 wine64 "$uia" "$title" > "$tmp/uia.out" 2>"$tmp/uia.err" ||
  fail "the UI Automation client failed: $(cat "$tmp/uia.err")"
tr -d '\r' < "$tmp/uia.out" > "$tmp/uia.txt"
echo "UI Automation reads:"
cat "$tmp/uia.txt"
for want in "50000 Choose folder…" "50000 Change…" "50000 Build my brasken" "50020 YOUR GAME" \
  "50020 WHERE TO BUILD IT"; do
  grep -qF "  $want" "$tmp/uia.txt" || fail "UI Automation does not read \"$want\""
done

# MSAA: press Build, hear the focus move to the first button of the progress screen when Tab
# is pressed there, and hear that the build is ready.
timeout 120 wine64 "$msaa" "$title" "Build my brasken" "child:Building your brasken" \
  "focus:Show details" "live:Ready to play" "child:Play Marrow Vale" > "$tmp/msaa.out" 2>&1 &
client=$!
cleanups+=("kill $client 2>/dev/null")
for _ in $(seq 300); do
  grep -q "child:Building your brasken" "$tmp/msaa.out" 2>/dev/null && break
  sleep 0.1
done
grep -q "child:Building your brasken" "$tmp/msaa.out" || fail "the press did not start the build: $(cat "$tmp/msaa.out")"
xdotool windowfocus --sync "$id" key Tab 2>/dev/null || true
status=0
wait $client || status=$?
echo "MSAA hears:"
tr -d '\r' < "$tmp/msaa.out"
[ $status -eq 0 ] || fail "the MSAA client ended with status $status"
echo "ok: read through UI Automation, pressed and heard through MSAA"
