#!/usr/bin/env bash
# Compiles every Windows unit with mingw-w64 against the real Win32 headers, so that the
# Windows forms stay correct C++ while we build and test on Linux.
set -euo pipefail
src="$1"
out="$2"
cxx=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$cxx" >/dev/null || { echo "$cxx is missing (scripts/deps.sh installs it)"; exit 1; }
mkdir -p "$out"
status=0
while IFS= read -r f; do
  obj="$out/$(echo "${f#"$src"/}" | tr / _).o"
  if ! "$cxx" -std=c++23 -Wall -Wextra -Werror -Wno-unused-parameter -DNTDDI_VERSION=0x0A000006 \
      -D_WIN32_WINNT=0x0A00 -DUNICODE -D_UNICODE -I "$src" -c "$f" -o "$obj"; then
    echo "FAILED: $f"
    status=1
  else
    echo "ok: ${f#"$src"/}"
  fi
done < <(find "$src" -name '*_windows.cpp' | sort
         # Portable units that need no third-party headers go through the same compiler.
         for f in platform/os.cpp platform/glob.cpp app/flags.cpp; do echo "$src/$f"; done)
exit $status
