#!/usr/bin/env bash
# Installs what building and testing the launcher needs, from Debian's packages, when it is
# missing. Safe to run again: it only calls apt-get when a package is absent.
#   bash scripts/deps.sh               building and testing
#   bash scripts/deps.sh --build-only  building alone
#   bash scripts/deps.sh --only PKG... just these packages
. "$(dirname "$0")/lib.sh"

# librsvg2-bin's rsvg-convert renders the icon's sizes at build time; gettext's msgfmt compiles
# the translations, and its xgettext and msgmerge keep them in step with the code.
build_pkgs=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libcairo2-dev libfreetype-dev libharfbuzz-dev
  libcurl4-openssl-dev nlohmann-json3-dev libzip-dev zlib1g-dev libre2-dev libutf8proc-dev libx11-dev
  libfribidi-dev libunibreak-dev libfontconfig-dev libthai-dev libatk-bridge2.0-dev
  googletest libgtest-dev fonts-dejavu-core librsvg2-bin gettext
)
# The GUI tests run a real window under Xvfb and drive it with xdotool and xprop, and a screen
# reader's client (pyatspi) on an accessibility bus of their own (dbus, at-spi2-core); the message
# box needs X core fonts; the Windows units are compiled with mingw-w64; scripts/package.sh
# makes the packages and checks them with Debian's own tools; CI checks the sources' format.
test_pkgs=(
  fonts-noto-cjk fonts-noto-core fonts-noto-color-emoji
  xvfb xauth xdotool x11-xserver-utils x11-utils xfonts-base imagemagick
  dbus-daemon at-spi2-core python3-pyatspi gsettings-desktop-schemas
  g++-mingw-w64-x86-64-posix unzip zip
  dpkg-dev lintian desktop-file-utils appstream man-db make clang-format
)

case "${1:-}" in
  --only) shift; need "$@" ;;
  --build-only) need "${build_pkgs[@]}" ;;
  *) need "${build_pkgs[@]}" "${test_pkgs[@]}" ;;
esac
