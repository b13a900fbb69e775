#!/usr/bin/env bash
# A Windows launcher that dies in the middle of a build takes its setup with it: the launcher,
# killed (SIGKILL to its Wine process, as a crash or Task Manager's End task would end it),
# leaves no process of its setup's job running five seconds later, though the setup started
# helpers of its own in the background.
. "$(dirname "$0")/common.sh"
launcher=$1 codehost=$2 port=$3 commit=$4 sleeper=$5
start_xvfb
own_prefix

port_fixture "$commit"
cp "$sleeper" "$repo/sleeper.exe"
printf '%s\r\n' '@echo off' \
  'start "" /b sleeper.exe helper1.txt 300' \
  'start "" /b cmd /c sleeper.exe helper2.txt 300' \
  'sleeper.exe setup.txt 300' > "$repo/setup.bat"

saved_state

start_codehost "$codehost" "$port"

wine64 "$launcher" -build > "$tmp/launcher.out" 2>&1 &
pid=$!
cleanups+=("kill -9 $pid 2>/dev/null")
dir=$tmp/root/marrowvale
for i in $(seq 600); do
  [ -f "$dir/helper1.txt" ] && [ -f "$dir/helper2.txt" ] && [ -f "$dir/setup.txt" ] && break
  sleep 0.1
done
[ -f "$dir/setup.txt" ] && [ -f "$dir/helper1.txt" ] && [ -f "$dir/helper2.txt" ] ||
  fail "the setup and its helpers did not all start: $(ls "$dir")"
# The sleepers' Wine processes, by their arguments (this script's own holds the program's name).
sleepers() { pgrep -f 'sleeper\.exe [a-z0-9]+\.txt 300' | wc -l; }
[ "$(sleepers)" -ge 3 ] || fail "$(sleepers) sleepers run, not 3"

kill -9 "$pid"
for i in $(seq 50); do
  [ "$(sleepers)" -eq 0 ] && break
  sleep 0.1
done
[ "$(sleepers)" -eq 0 ] || fail "$(sleepers) processes of the setup outlived the launcher by 5 s"
echo "ok: nothing of the setup outlived its launcher"
