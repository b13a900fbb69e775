#!/usr/bin/env bash
# Installs what building and testing the launcher needs, from Debian's packages, when it is
# missing. Safe to run again: it only calls apt-get when a package is absent.
set -euo pipefail

# librsvg2-bin's rsvg-convert renders the icon's sizes at build time.
build_pkgs=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libcairo2-dev libfreetype-dev libharfbuzz-dev
  libcurl4-openssl-dev nlohmann-json3-dev libzip-dev libre2-dev libutf8proc-dev libx11-dev
  googletest libgtest-dev fonts-dejavu-core librsvg2-bin
)
# The GUI tests run a real window under Xvfb and drive it with xdotool and xprop; the message
# box needs X core fonts; the Windows units are compiled with mingw-w64; scripts/package.sh
# makes the packages and checks them with Debian's own tools.
test_pkgs=(
  xvfb xauth xdotool x11-xserver-utils x11-utils xfonts-base imagemagick
  g++-mingw-w64-x86-64-posix unzip zip
  dpkg-dev lintian desktop-file-utils appstream man-db
)

# --only PKG...: just these packages (other scripts' needs, installed the same way).
if [ "${1:-}" = "--only" ]; then
  shift
  want=("$@")
else
  want=("${build_pkgs[@]}")
  [ "${1:-}" = "--build-only" ] || want+=("${test_pkgs[@]}")
fi

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
