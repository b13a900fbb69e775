#!/usr/bin/env bash
# The Windows installer under Wine: installed silently for the current user into
# %LOCALAPPDATA%\Programs\<install name> with its Start-menu entry, desktop shortcut and
# uninstall entry under HKCU; the Start-menu entry starts the launcher; uninstalled silently,
# it takes away all of that and leaves the user's own files.
. "$(dirname "$0")/common.sh"
build=$1 exe=$2 installName=$3 title=$4
start_xvfb
own_prefix

stage=$tmp/stage
mkdir -p "$stage/licences"
cp "$exe" "$stage/brasken-launcher.exe"
echo "readme" > "$stage/README.txt"
echo "a licence" > "$stage/licences/some-library.txt"
installer=$(bash "$(dirname "$0")/../../scripts/windows-installer.sh" "$build" "$stage" \
  "$tmp/out/$installName-installer.exe")
echo "installer: $(stat -c %s "$installer") bytes"

unixOf() { wine64 winepath -u "$(wine64 cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null | tr -d '\r'; }
local_app=$(unixOf %LOCALAPPDATA%)
app=$(unixOf %APPDATA%)
desktop=$(unixOf %USERPROFILE%)/Desktop
dir=$local_app/Programs/$installName
key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$installName"
# The user's own files, which the uninstaller must leave.
mkdir -p "$app/brasken-launcher"
echo '{}' > "$app/brasken-launcher/marrowvale.json"

wine64 "$installer" /S
[ -f "$dir/brasken-launcher.exe" ] || fail "nothing installed in $dir"
[ -f "$dir/uninstall.exe" ] || fail "no uninstaller"
[ -f "$dir/licences/some-library.txt" ] || fail "no licences"
menu="$app/Microsoft/Windows/Start Menu/Programs/$title.lnk"
[ -f "$menu" ] || fail "no Start-menu entry at $menu"
[ -f "$desktop/$title.lnk" ] || fail "no desktop shortcut"
entry=$(wine64 reg query "$key" 2>/dev/null | tr -d '\r')
for value in DisplayName DisplayVersion Publisher DisplayIcon UninstallString QuietUninstallString \
  EstimatedSize InstallLocation; do
  grep -q "$value" <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done
grep -q "DisplayName.*$title" <<<"$entry" || fail "the uninstall entry's name: $entry"

# The Start-menu entry starts the launcher.
wine64 start /unix "$menu" > /dev/null 2>&1 &
find_window "brasken" 60 >/dev/null || fail "the Start-menu entry started no launcher window"
wineserver -k 2>/dev/null || true
wine64 wineboot >/dev/null 2>&1 || true

# A silent uninstall copies itself away and returns at once: wait for it. The folder goes
# before the shortcuts and the uninstall entry, so its going is not the end.
wine64 "$dir/uninstall.exe" /S
for i in $(seq 60); do
  if [ ! -e "$dir" ] && [ ! -e "$menu" ] && [ ! -e "$desktop/$title.lnk" ] &&
    ! wine64 reg query "$key" > /dev/null 2>&1; then
    break
  fi
  sleep 0.5
done
[ ! -e "$dir" ] || fail "the program's folder is still there: $(ls -R "$dir")"
[ ! -e "$menu" ] || fail "the Start-menu entry is still there"
[ ! -e "$desktop/$title.lnk" ] || fail "the desktop shortcut is still there"
! wine64 reg query "$key" > /dev/null 2>&1 || fail "the uninstall entry is still there"
[ -f "$app/brasken-launcher/marrowvale.json" ] || fail "the user's saved choices went too"
echo "ok: installed, started from the Start menu and uninstalled; $(stat -c %s "$installer") bytes"
