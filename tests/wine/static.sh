#!/usr/bin/env bash
# The Windows executable stands alone: a GUI program that imports only Windows' own DLLs,
# with its application manifest, version record and icon.
set -euo pipefail
exe=$1
dump=$(x86_64-w64-mingw32-objdump -p "$exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$dump" || { echo "FAILED: not a GUI program"; exit 1; }
# Windows' own libraries: the system folder's DLLs that every Windows 10 has.
own='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|winmm|version|setupapi|ws2_32|crypt32|bcrypt|msimg32|comdlg32|shlwapi|dwmapi|uxtheme|msvcrt|ucrtbase|ntdll|secur32|normaliz|wldap32|iphlpapi|dinput8|dxgi|d3d9|d3d11|cfgmgr32|hid|rpcrt4|usp10|comctl32|winhttp|dwrite|oleacc)\.dll$'
dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | tr 'A-Z' 'a-z' | sort -u)
echo "imports: $(echo $dlls)"
bad=$(grep -v -E "$own" <<<"$dlls" || true)
[ -z "$bad" ] || { echo "FAILED: imports DLLs that Windows does not ship: $bad"; exit 1; }
grep -q -a 'PerMonitorV2' "$exe" || { echo "FAILED: no application manifest with PerMonitorV2"; exit 1; }
grep -q -a -e 'F.i.l.e.V.e.r.s.i.o.n' "$exe" || { echo "FAILED: no version record"; exit 1; }
# The first icon group, which Explorer and the taskbar show, holds every size.
ico=$(mktemp)
trap 'rm -f "$ico"' EXIT
wrestool -x --type=14 "$exe" > "$ico" && [ -s "$ico" ] || { echo "FAILED: no icon group"; exit 1; }
sizes=$(icotool -l "$ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')
[ "$sizes" = "16 24 32 48 64 128 256 " ] || { echo "FAILED: the icon's sizes are: $sizes"; exit 1; }
echo "ok: $(stat -c %s "$exe") bytes"
