#!/usr/bin/env bash
# Two Windows launchers in two processes on one build folder: while the first one's setup
# runs, the second one's -build starts no setup and writes no build log (the build folder's
# lock refuses it, as on other systems).
. "$(dirname "$0")/common.sh"
launcher=$1 codehost=$2 port=$3 commit=$4 sleeper=$5
start_xvfb
own_prefix

port_fixture "$commit"
cp "$sleeper" "$repo/sleeper.exe"
printf '%s\r\n' '@echo off' \
  'echo run>>runs.txt' \
  'sleeper.exe running.txt 60' > "$repo/setup.bat"

saved_state

start_codehost "$codehost" "$port"

dir=$tmp/root/marrowvale
wine64 "$launcher" -build > "$tmp/first.out" 2>&1 &
cleanups+=("kill -9 $! 2>/dev/null")
for i in $(seq 600); do
  [ -f "$dir/running.txt" ] && break
  sleep 0.1
done
[ -f "$dir/running.txt" ] || fail "the first launcher's setup did not start"

wine64 "$launcher" -build > "$tmp/second.out" 2>&1 &
second=$!
cleanups+=("kill -9 $second 2>/dev/null")
find_window "brasken" 60 >/dev/null || fail "the second launcher showed no window"
sleep 5
runs=$(grep -c run "$dir/runs.txt")
[ "$runs" = 1 ] || fail "the setup ran $runs times"
logs=$(ls "$tmp/root/logs"/marrowvale-*.log | wc -l)
[ "$logs" = 1 ] || fail "$logs build logs, not one"
echo "ok: the second launcher started no setup while the first one's ran"
