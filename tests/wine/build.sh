#!/usr/bin/env bash
# A whole build by the Windows program under Wine: the launcher aimed at a local code host
# (the Windows fake-codehost.exe, also under Wine) runs with -build; its setup is
# `cmd /c setup.bat {game}`. The sources are fetched and unpacked, the setup gets the game
# folder (with a blank and the & that cmd would take for a second command) as one argument and
# ends 0, the .cmd launcher it writes is found, the
# state is saved with the built commit, and the build log's header names windows/amd64.
. "$(dirname "$0")/common.sh"
launcher=$1 codehost=$2 port=$3 commit=$4
start_xvfb
own_prefix

# Wine's cmd expands a %NAME% once more in what %1 stands for (Windows' cmd does not), so the
# name holds no %; the quoting of % through cmd has its own test (term_test).
game_name="R&D (x) Folder"
port_fixture "$commit"
printf '%s\r\n' '@echo off' \
  'echo [1/2] Checking the game in %1' \
  'set "g=%~1"' \
  'setlocal EnableDelayedExpansion' \
  '>game-arg.txt echo !g!' \
  '(echo @echo off& echo echo play)>"Marrow Vale.cmd"' \
  'echo [2/2] Done' \
  'exit /b 0' > "$repo/setup.bat"

saved_state

start_codehost "$codehost" "$port"

wine64 "$launcher" -build > "$tmp/launcher.out" 2>&1 &
cleanups+=("kill $! 2>/dev/null")
built=""
for i in $(seq 1200); do
  built=$(sed -n 's/^  "built": "\(.*\)",$/\1/p' "$config/marrowvale.json" 2>/dev/null) || true
  [ -n "$built" ] && break
  sleep 0.1
done
echo "diagnostics:"; cat "$config/launcher.log" 2>/dev/null || true
[ "$built" = "$commit" ] || fail "the state holds built \"$built\", not the commit"
grep -q 'setup exit 0' "$config/launcher.log" || fail "the diagnostics log has no setup exit 0"
log=$(ls "$tmp"/root/logs/marrowvale-*.log | head -n 1)
head -n 1 "$log" | grep -q ', windows/amd64$' || fail "the build log's header is: $(head -n 1 "$log")"
[ -f "$tmp/root/marrowvale/Marrow Vale.cmd" ] || fail "the setup's launcher is missing"
arg=$(tr -d '\r' < "$tmp/root/marrowvale/game-arg.txt")
[ "$arg" = "$(winpath "$game")" ] || fail "the setup got the game folder as \"$arg\""
[ -f "$tmp/root/marrowvale/setup.bat" ] || fail "the sources were not unpacked"
[ ! -e "$tmp/root/marrowvale-$commit" ] || fail "the archive's top folder was left"
echo "ok: built $commit under Wine"
