#!/usr/bin/env bash
# The user's language under Wine, which takes the Windows locale from LANG: the launcher
# speaks German on a German Windows and Arabic, mirrored, on an Arabic one, Brazilian
# Portuguese on a Brazilian one, and English on a Swedish one, whose language it does not speak.
. "$(dirname "$0")/common.sh"
launcher=$1
start_xvfb
own_prefix
# Wine takes the locale through the C library, which knows only the locales made on the
# machine: these are made here, in the test's own folder, as any user may (LOCPATH).
export LOCPATH=$tmp/locales
mkdir -p "$LOCPATH"
for l in de_DE ar_EG pt_BR sv_SE; do
  localedef -i $l -f UTF-8 "$LOCPATH/$l.UTF-8" 2>/dev/null || [ -d "$LOCPATH/$l.UTF-8" ] ||
    fail "could not make the locale $l.UTF-8 (localedef)"
done

# The header's second line holds no path: other words than the English ones in another
# language, the English ones in a language the launcher does not speak.
line() { convert "$1" -crop 664x24+36+56 +repage -format '%#' info:; }
for c in "C.UTF-8 en" "sv_SE.UTF-8 sv" "de_DE.UTF-8 de" "ar_EG.UTF-8 ar" "pt_BR.UTF-8 pt_BR"; do
  set -- $c
  wineserver -w
  status=0
  LC_ALL="" LANG=$1 timeout 180 wine64 "$launcher" -shots "$(winpath "$tmp/$2")" || status=$?
  [ $status -eq 0 ] || fail "the screenshot mode in $1 ended with status $status"
  [ -f "$tmp/$2/screen-6.png" ] || fail "in $1 not every screen was pictured"
  if [ "$2" = en ]; then
    english=$(line "$tmp/en/screen-0.png")
  elif [ "$2" = sv ]; then
    [ "$(line "$tmp/sv/screen-0.png")" = "$english" ] || fail "in $1 the launcher does not speak English"
  elif [ "$2" != ar ]; then
    [ "$(line "$tmp/$2/screen-0.png")" != "$english" ] || fail "in $1 the launcher speaks English"
  fi
  echo "ok: $1"
done
# Mirrored: the found game's dot at the right of its card, not at the left.
dot() { convert "$1" -format "%[hex:u.p{$2,167}]" info:; }
[ "$(dot "$tmp/ar/screen-0.png" 838)" != "$(dot "$tmp/de/screen-0.png" 838)" ] ||
  fail "the Arabic window is not mirrored"
[ "$(dot "$tmp/ar/screen-0.png" 838)" = "$(dot "$tmp/de/screen-0.png" 62)" ] ||
  fail "the Arabic window's dot is not where the German one's is, mirrored"
echo "ok: Arabic is mirrored"
