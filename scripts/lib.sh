# The scripts' shared library: strict mode, messages, installing what is missing and configuring
# a build folder. Sourced by every script in this folder (`. "$(dirname "$0")/lib.sh"`), which
# then runs from the repository's root.
set -euo pipefail
# A failing command inside $(...) stops the script too, not only the substitution.
shopt -s inherit_errexit

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
script=$(basename "$0" .sh)

log() { printf '%s\n' "$script: $*" >&2; }
die() {
  log "$*"
  exit 1
}

# need PKG...: installs those of the Debian packages that are missing, through sudo when not
# root. Safe to call again: apt-get runs only when a package is absent.
need() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  log "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# configure DIR [CMAKE ARGS...]: configures a build folder of the project. A new folder gets
# Ninja where there is one (CMake's default generator otherwise); a folder configured before
# keeps its generator and toolchain.
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "$@"
  elif command -v ninja >/dev/null; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
  else
    cmake -S "$root" -B "$dir" "$@"
  fi
}
