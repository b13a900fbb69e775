# The translations: each catalog po/<language>.po is compiled by msgfmt, which checks its
# placeholders and plural forms on the way, and built into the program, so that every package
# (the Windows zip and installer, the .deb and the .tgz) speaks every language without a file
# beside the program. scripts/catalogs.sh keeps the catalogs in step with the code.
find_program(BRASKEN_MSGFMT msgfmt REQUIRED)
file(GLOB poFiles CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/po/*.po)
file(MAKE_DIRECTORY ${gen}/catalogs)
set(catalogSources ${gen}/catalogs.cpp)
set(catalogDecls "")
set(catalogRows "")
foreach(po ${poFiles})
  get_filename_component(lang ${po} NAME_WE)
  set(mo ${gen}/catalogs/${lang}.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${BRASKEN_MSGFMT} --check --output-file=${mo} ${po}
    DEPENDS ${po} VERBATIM)
  brasken_embed(${mo} ${gen}/catalog_${lang}.cpp catalog_${lang} text)
  list(APPEND catalogSources ${gen}/catalog_${lang}.cpp)
  string(APPEND catalogDecls "extern const std::string_view catalog_${lang};\n")
  string(APPEND catalogRows "      {\"${lang}\", catalog_${lang}},\n")
endforeach()
list(LENGTH poFiles catalogCount)
if(catalogCount EQUAL 0)
  set(catalogRows "      {\"en\", {}},\n")
endif()
file(CONFIGURE OUTPUT ${gen}/catalogs.cpp CONTENT "// Generated from po/*.po; do not edit.
#include \"base/i18n.h\"

namespace brasken {
@catalogDecls@
// Made at first use: the catalogs' bytes are set up by other units, in no fixed order.
std::span<const i18n::Embedded> i18n::builtIn() {
  static const i18n::Embedded table[] = {
@catalogRows@  };
  return table;
}
}  // namespace brasken
" @ONLY)
