#!/usr/bin/env bash
# A screen reader's user builds the game: under a private X server, with a session bus and the
# accessibility bus of its own, a real AT-SPI client (access_client.py, through Debian's
# pyatspi) finds the launcher by its process, reads every screen, ticks a target and builds by
# actions alone against a local code host, and then meets a failing build.
#   access_test.sh LAUNCHER CODEHOST PORT COMMIT
set -euo pipefail
launcher=$1 codehost=$2 port=$3 commit=$4
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C.UTF-8
unset LANGUAGE NO_AT_BRIDGE
tmp=$(mktemp -d "${TMPDIR:-/tmp}/brasken-access-XXXXXX")
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The session's own buses: the accessibility bus must not be the desktop's of whoever runs this.
if [ -z "${BRASKEN_ACCESS_SESSION:-}" ]; then
  BRASKEN_ACCESS_SESSION=1 exec dbus-run-session -- bash "$0" "$@"
fi

Xvfb -displayfd 5 -screen 0 1280x800x24 -noreset -nolisten tcp 5>"$tmp/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$tmp/display")
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)

# The code host serves the port at the build's commit and the shared tools; the setup walks
# through three steps, slowly enough to be read, and fails when the game folder holds "fail".
host=$tmp/host
mkdir -p "$host/quenby/marrowvale/$commit" "$host/quenby/brasken-tools/main" "$tmp/game" \
  "$tmp/root" "$tmp/config/brasken-launcher" "$tmp/home"
: > "$tmp/game/game.dat"
echo "the shared tools" > "$host/quenby/brasken-tools/main/tools.txt"
cat > "$host/quenby/marrowvale/$commit/setup.sh" <<'EOF'
echo "[1/3] Checking the game"
sleep 1.5
if [ -e "$2/fail" ]; then echo "Setup stopped: the game folder is locked"; exit 1; fi
echo "[2/3] Compiling"
sleep 1.5
echo "[3/3] Making the launcher"
printf 'echo play\n' > "Marrow Vale.sh"
sleep 1.5
EOF
printf '{\n  "root": "%s",\n  "game": "%s",\n  "built": "",\n  "picked": null\n}' \
  "$tmp/root" "$tmp/game" > "$tmp/config/brasken-launcher/marrowvale.json"

"$codehost" "$port" "$host" > "$tmp/codehost.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  grep -q listening "$tmp/codehost.out" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$tmp/codehost.out" || fail "the code host did not start"

HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_CACHE_HOME=$tmp/cache "$launcher" \
  > "$tmp/launcher.out" 2>&1 &
launcher_pid=$!
pids+=($launcher_pid)

status=0
timeout 120 /usr/bin/python3 "$here/access_client.py" "$launcher_pid" "$tmp/game" || status=$?
if [ "$status" -ne 0 ]; then
  echo "launcher's output:"
  cat "$tmp/launcher.out"
  echo "diagnostics:"
  cat "$tmp/config/brasken-launcher/launcher.log" 2>/dev/null || true
  fail "the client did not get through (status $status)"
fi
echo "ok: built and failed by a screen reader's actions alone"
