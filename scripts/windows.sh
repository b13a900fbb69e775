#!/usr/bin/env bash
# The Windows program, cross-built with mingw-w64 against static libraries made from Debian's
# source packages (scripts/windows-deps.sh, cached on this machine), and run under Wine.
#   bash scripts/windows.sh [build] [-DNAME=VALUE ...]   build-windows/brasken-launcher.exe and the tests
#   bash scripts/windows.sh test [-DNAME=VALUE ...]      the same, then every test under Wine
#   bash scripts/windows.sh dist [-DNAME=VALUE ...]      the same, then the zip and the installer
#                                                        for Windows users
# BRASKEN_WINDOWS_BUILD names another build folder.
. "$(dirname "$0")/lib.sh"

what=build
case "${1:-}" in
  build | test | dist) what=$1; shift ;;
esac
defs=()
for a in "$@"; do
  case "$a" in
    -D?*=*) defs+=("$a") ;;
    *) log "usage: bash scripts/windows.sh [build|test|dist] [-DNAME=VALUE ...]"; exit 2 ;;
  esac
done
dir=${BRASKEN_WINDOWS_BUILD:-build-windows}

# What running the tests needs besides the compiler (windows-deps.sh installs that); locales has
# the sources of the locales that the language test makes for Wine.
if [ "$what" = test ]; then
  need wine64 wine xvfb xauth xdotool xclip x11-xserver-utils imagemagick g++ cmake ninja-build nsis \
    fonts-noto-cjk fonts-noto-core fonts-noto-color-emoji locales
fi
[ "$what" != dist ] || need zip nsis

prefix=$(bash scripts/windows-deps.sh)
# Tools that run on this machine during the cross build: the icon's sizes and its .ico.
need librsvg2-bin icoutils

if [ "$what" = test ]; then
  # The window tests compare the Windows pictures with the Linux program's own.
  bash scripts/deps.sh --build-only
  configure build >/dev/null
  cmake --build build --target brasken-launcher
  defs+=("-DBRASKEN_LINUX_LAUNCHER=$root/build/brasken-launcher")
fi

configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DBRASKEN_WINDOWS_PREFIX="$prefix" \
  "${defs[@]}"
cmake --build "$dir"

case "$what" in
  test)
    # A fresh Wine prefix for every run, so that no earlier run's registry or files count.
    export PATH=/usr/lib/wine:$PATH
    export WINEPREFIX=$root/$dir/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    rm -rf "$WINEPREFIX"
    wine64 wineboot -i >/dev/null 2>&1
    wineserver -w
    # Fonts for the scripts that the embedded ones lack, where Windows keeps its own: Wine's
    # prefix has none of them.
    cp /usr/share/fonts/opentype/noto/NotoSansCJK-{Regular,Bold}.ttc \
      /usr/share/fonts/truetype/noto/NotoSans{Devanagari,Thai,Hebrew}-{Regular,Bold}.ttf \
      /usr/share/fonts/truetype/noto/NotoColorEmoji.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    # The prefix settles before the first test: one server for the whole run (no test starts
    # while the last one's server goes down), and the fonts just copied registered once, by one
    # program, rather than by the first two tests at once against their clocks (the CJK
    # collections take seconds to register on a busy machine).
    wineserver -p
    timeout 300 wine64 "$dir/brasken-launcher.exe" -help >/dev/null 2>&1 || true
    cd "$dir"
    status=0
    ctest --output-on-failure -j2 --timeout 600 || status=$?
    wineserver -k 2>/dev/null || true
    exit $status
    ;;
  dist)
    version=$(sed -n 's/^version:STRING=//p' "$dir/CMakeCache.txt")
    name=brasken-launcher-$version-windows-x64
    stage=$dir/dist/$name
    rm -rf "$dir/dist"
    mkdir -p "$stage/licences"
    # The symbols stay in the build folder; a crash report names module and offset.
    x86_64-w64-mingw32-strip -o "$stage/brasken-launcher.exe" "$dir/brasken-launcher.exe"
    sed "s/@version@/$version/g" packaging/windows-readme.txt | sed 's/$/\r/' > "$stage/README.txt"
    cp "$prefix"/licences/*.txt "$stage/licences/"
    rm -f "$stage/licences/googletest.txt"  # only the test programs link it
    # What the compiler links in (the C++ runtime, winpthreads) and the embedded fonts.
    cp /usr/share/doc/mingw-w64-common/copyright "$stage/licences/mingw-w64.txt"
    cp /usr/share/doc/gcc-mingw-w64-base/copyright "$stage/licences/gcc-runtime.txt"
    cp /usr/share/doc/fonts-dejavu-core/copyright "$stage/licences/dejavu-fonts.txt"
    rm -f "$dir/$name.zip"
    (cd "$dir/dist" && zip -q -r -X "../$name.zip" "$name")
    echo "$dir/$name.zip"
    # The same files as an installer, for those who want a Start-menu entry and an uninstaller.
    bash scripts/windows-installer.sh "$dir" "$stage" "$dir/$name-installer.exe"
    ;;
esac
