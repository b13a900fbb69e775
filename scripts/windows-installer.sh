#!/usr/bin/env bash
# The Windows installer (NSIS's makensis) from a folder of the files it installs.
#   bash scripts/windows-installer.sh BUILD STAGE OUT
# BUILD is the Windows build folder (its script and icon are taken from there), STAGE holds
# brasken-launcher.exe, README.txt and licences/, OUT is the installer to write.
. "$(dirname "$0")/lib.sh"
build=$1 stage=$2 out=$3
need nsis
nsi=$build/src/gen_brasken-launcher/installer.nsi
ico=$build/icons/launcher.ico
[ -f "$nsi" ] && [ -f "$ico" ] || die "no installer script or icon in $build: build it first"
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$stage"/. "$work/"
cp "$ico" "$work/installer.ico"
# makensis reads Windows paths in its script; the defines give them in its own form.
makensis -V2 -INPUTCHARSET UTF8 -DSTAGE="$work" -DOUTFILE="$(realpath -m "$out")" "$nsi" >&2
echo "$out"
