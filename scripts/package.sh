#!/usr/bin/env bash
# Builds the product in `build-make` with CMake's default generator, makes the packages there
# and checks them as a distribution would: the .deb's file list, lintian, its dependencies
# against the archive, the .tar.gz holding the same tree, and an install into a temporary
# prefix with its desktop entry, AppStream file, icons and man page validated. Then another
# game's launcher is configured and installed beside it, to show that no file of one is a file
# of the other. Nothing is installed on this machine.
. "$(dirname "$0")/lib.sh"
bash scripts/deps.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { die "$@"; }

# Packagers' tools build with CMake's default generator (Makefiles): the product is built so
# here, apart from the test build, as a distribution would build it.
build=build-make
[ ! -f $build/CMakeCache.txt ] || grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' $build/CMakeCache.txt ||
  rm -rf $build
cmake -S . -B $build -DBRASKEN_TESTS=OFF >/dev/null
cmake --build $build -j "$(nproc)" --target brasken-launcher brasken_icons brasken_package_files
rm -rf $build/packages
(cd $build && cpack -B packages >/dev/null)
rm -rf $build/packages/_CPack_Packages
debs=($build/packages/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
name=$(dpkg-deb -f "$deb" Package)
id=org.brasken.${name//[^a-z0-9.]/_}
sizes=(16 24 32 48 64 128 256)

# Exactly these files, owned by root, and nothing outside /usr.
want=("./usr/bin/$name" "./usr/lib/$name/modules/brasken-access.so" "./usr/share/applications/$name.desktop"
      "./usr/share/doc/$name/changelog.gz" "./usr/share/doc/$name/copyright"
      "./usr/share/man/man1/$name.1.gz" "./usr/share/metainfo/$id.metainfo.xml"
      "./usr/share/icons/hicolor/scalable/apps/$name.svg")
for s in "${sizes[@]}"; do want+=("./usr/share/icons/hicolor/${s}x${s}/apps/$name.png"); done
dpkg-deb -c "$deb" > "$tmp/contents"
diff <(printf '%s\n' "${want[@]}" | sort) <(awk '$1 !~ /^d/ {print $6}' "$tmp/contents" | sort) ||
  fail "$deb: the file list differs (- wanted, + found)"
awk '$2 != "root/root" {exit 1}' "$tmp/contents" || fail "$deb: a file not owned by root"
[ "$(dpkg-deb -f "$deb" Depends)" != "" ] || fail "$deb: no dependencies from shlibdeps"
tgzs=($build/packages/*.tar.gz)
[ ${#tgzs[@]} -eq 1 ] || fail "expected one .tar.gz, found: ${tgzs[*]}"
tgz=${tgzs[0]}
diff <(printf '%s\n' "${want[@]}" | sed 's|^\./usr/||' | sort) \
     <(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort) || fail "$tgz: not the .deb's tree"

lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2) || fail "lintian: errors or warnings"
# Every dependency resolves in the archive, from nothing installed (a bare system needs no more).
if grep -q 'Candidate: [0-9]' <<<"$(apt-cache policy libc6)"; then
  apt-get -s -q -o Dir::State::status=/dev/null install --no-install-recommends "./$deb" > "$tmp/apt" 2>&1 ||
    { cat "$tmp/apt" >&2; fail "apt-get cannot install $deb"; }
  grep -q "^Inst $name " "$tmp/apt" || fail "apt-get would not install $name"
fi

# The README's install command, into a temporary prefix.
p=$tmp/prefix
cmake --install $build --prefix "$p" --strip >/dev/null
check_tree() {  # prefix name: what an installed launcher must have, where the README says
  local p=$1 name=$2 id=org.brasken.${2//[^a-z0-9.]/_}
  [ -x "$p/bin/$name" ] || fail "no executable $p/bin/$name"
  # The desktop module where the launcher looks for it, loading with what it links.
  local module=$p/lib/$name/modules/brasken-access.so
  /usr/bin/python3 -c 'import ctypes, sys; m = ctypes.CDLL(sys.argv[1]); m.braskenAccessSide; m.braskenDesktopWishes' \
    "$module" || fail "$module does not load or lacks its entries"
  local entry=$p/share/applications/$name.desktop
  desktop-file-validate "$entry" || fail "$entry is not valid"
  grep -qx "Exec=$name" "$entry" && grep -qx "Icon=$name" "$entry" || fail "$entry: Exec or Icon is not $name"
  appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "$(appstreamcli validate --no-net "$p/share/metainfo/$id.metainfo.xml")"
  # Both speak every catalog's language, with the game's title in place of the placeholder.
  local meta=$p/share/metainfo/$id.metainfo.xml po lang
  ! grep -q '{game}' "$entry" "$meta" || fail "a {game} placeholder is left in $entry or $meta"
  for po in po/*.po; do
    lang=$(basename "$po" .po)
    grep -q "^Name\[$lang\]=." "$entry" && grep -q "^Comment\[$lang\]=." "$entry" ||
      fail "$entry has no name or comment in $lang"
    grep -q "<name xml:lang=\"$lang\">" "$meta" && grep -q "<p xml:lang=\"$lang\">" "$meta" ||
      fail "$meta has no name or description in $lang"
  done
  # The tree as a whole: the AppStream file's desktop entry is there beside it.
  appstreamcli validate-tree --no-net "$p" >/dev/null || fail "$(appstreamcli validate-tree --no-net "$p")"
  grep -q "<launchable type=\"desktop-id\">$name.desktop<" "$p/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream file does not launch $name.desktop"
  for s in "${sizes[@]}"; do
    local png=$p/share/icons/hicolor/${s}x${s}/apps/$name.png
    [ "$(identify -format '%wx%h' "$png" 2>/dev/null)" = "${s}x${s}" ] || fail "$png is not a ${s}x${s} picture"
  done
  rsvg-convert "$p/share/icons/hicolor/scalable/apps/$name.svg" >/dev/null || fail "the scalable icon does not render"
  local man=$p/share/man/man1/$name.1.gz warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$man: $warnings"
  MANWIDTH=80 man -l "$man" 2>/dev/null | col -b > "$tmp/man.txt"
  for word in -shots -build -all 'EXIT STATUS' FILES launcher.log; do
    grep -q -- "$word" "$tmp/man.txt" || fail "$man says nothing of $word"
  done
}
check_tree "$p" "$name"
grep -q 'Usage of' <<<"$("$p/bin/$name" -h 2>&1)" || fail "the installed $name does not run"

# Another game's launcher: its own names throughout, installed beside the first one. Its
# executable would take minutes to build, so a stand-in file takes the executable's place.
other=$tmp/other
cmake -S . -B "$other" -DBRASKEN_TESTS=OFF -Dmanifest="$root/tests/fixtures/package/launcher.json" \
  -Dcommit=0123456789abcdef0123456789abcdef01234567 -Dversion=v1.0.0 >/dev/null
cmake --build "$other" -j "$(nproc)" --target brasken_icons brasken_package_files brasken-access >/dev/null
grep -q '^set(CPACK_PACKAGE_NAME "brasken-launcher-deep-halls")' "$other/CPackConfig.cmake" ||
  fail "another game's package is not named brasken-launcher-deep-halls"
printf '#!/bin/sh\n' > "$other/brasken-launcher"
chmod +x "$other/brasken-launcher"
find "$p" -type f | sed "s|^$p/||" | sort > "$tmp/first"
cmake --install "$other" --prefix "$tmp/second" >/dev/null
find "$tmp/second" -type f | sed "s|^$tmp/second/||" | sort > "$tmp/second.files"
check_tree "$tmp/second" brasken-launcher-deep-halls
grep -q '^Name\[de\]=.*Deep Halls' "$tmp/second/share/applications/brasken-launcher-deep-halls.desktop" ||
  fail "the other game's desktop entry does not name Deep Halls in German"
shared=$(comm -12 "$tmp/first" "$tmp/second.files")
[ -z "$shared" ] || fail "both games' launchers install: $shared"
grep -q '#2e6fd0' "$tmp/second/share/icons/hicolor/scalable/apps/brasken-launcher-deep-halls.svg" ||
  fail "the other game's icon does not wear its accent"

# The all-games mode's desktop entry and AppStream file, which configuring makes.
all=$tmp/all
cmake -S . -B "$all" -DBRASKEN_TESTS=OFF -Dall=true >/dev/null
desktop-file-validate "$all/package/$name.desktop" || fail "the all-games desktop entry is not valid"
grep -qx 'Name=Brasken launcher' "$all/package/$name.desktop" && grep -q '^Name\[de\]=.' "$all/package/$name.desktop" ||
  fail "the all-games desktop entry does not name the launcher in English and German"
appstreamcli validate --no-net "$all/package/$id.metainfo.xml" >/dev/null ||
  fail "$(appstreamcli validate --no-net "$all/package/$id.metainfo.xml")"

echo "package: $deb and $tgz are good"
