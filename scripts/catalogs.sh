#!/usr/bin/env bash
# The translations' catalogs (po/<language>.po) and the code, kept in step.
#   bash scripts/catalogs.sh update   extracts every message of the code into
#                                     po/brasken-launcher.pot and merges it into each catalog
#   bash scripts/catalogs.sh check    fails unless every catalog holds every message of the
#                                     code, translated, with its placeholders and plural forms
#                                     intact (msgfmt --check)
. "$(dirname "$0")/lib.sh"

what=${1:-check}
need gettext
cd "$root"

# The messages of the code: the English texts of the translation calls. A {name} placeholder
# marks the message as python-brace-format, the gettext format whose placeholders msgfmt checks
# (xgettext does not infer it for C++).
extract() {
  local pot
  pot=$(mktemp)
  mapfile -t units < <(find src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.in' \) | sort)
  local common=(--from-code=UTF-8 --add-location=file --sort-by-file --no-wrap --output="$pot"
    --package-name=brasken-launcher --msgid-bugs-address="the launcher's issue tracker")
  xgettext "${common[@]}" --language=C++ --keyword= --keyword=tr:1 --keyword=trc:1c,2 \
    --keyword=trn:1,2 --add-comments=TRANSLATORS: "${units[@]}"
  # Around the program: the desktop entries and AppStream files of both modes, which the
  # build translates from these same catalogs (msgfmt --desktop, --xml).
  xgettext "${common[@]}" --join-existing --language=Desktop data/*.desktop.in
  xgettext "${common[@]}" --join-existing --its=/usr/share/gettext/its/metainfo.its data/*.metainfo.xml.in
  awk '
      # Entries are separated by blank lines; a flag line joins the one xgettext wrote.
      function flush() {
        if (entry == "") return
        body = entry
        gsub(/\n#[^\n]*/, "", body)
        if (body ~ /\{[A-Za-z0-9_]+\}/) {
          if (entry ~ /\n#, /) sub(/\n#, /, "\n#, python-brace-format, ", entry)
          else sub(/\nmsgid/, "\n#, python-brace-format\nmsgid", entry)
        }
        printf "%s\n", substr(entry, 2)
        entry = ""
      }
      /^$/ { flush(); print; next }
      { entry = entry "\n" $0 }
      END { flush() }' "$pot"
  rm -f "$pot"
}

case "$what" in
  update)
    extract > po/brasken-launcher.pot
    for po in po/*.po; do
      [ -e "$po" ] || continue
      msgmerge --quiet --update --backup=none --no-wrap "$po" po/brasken-launcher.pot
    done
    log "po/brasken-launcher.pot and $(ls po/*.po 2>/dev/null | wc -l) catalogs updated"
    ;;
  check)
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    extract > "$tmp/code.pot"
    if ! diff -q <(grep -v '^"POT-Creation-Date' "$tmp/code.pot") \
      <(grep -v '^"POT-Creation-Date' po/brasken-launcher.pot) >/dev/null; then
      die "po/brasken-launcher.pot is behind the code: run bash scripts/catalogs.sh update"
    fi
    bad=0
    for po in po/*.po; do
      [ -e "$po" ] || continue
      # The template's flags count, whatever the catalog says of itself: a catalog cannot turn
      # the check of its placeholders off.
      msgmerge --quiet --no-fuzzy-matching -o "$tmp/merged.po" "$po" "$tmp/code.pot"
      if ! stats=$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$tmp/merged.po" 2>&1); then
        printf '%s: %s\n' "$po" "$stats" >&2
        bad=1
        continue
      fi
      case "$stats" in
        *untranslated* | *fuzzy*) printf '%s: not complete: %s\n' "$po" "$stats" >&2; bad=1 ;;
      esac
    done
    [ $bad = 0 ] || die "catalogs that do not check (see above)"
    log "every catalog holds every message of the code, with its placeholders"
    ;;
  *) die "usage: bash scripts/catalogs.sh [update|check]" ;;
esac
