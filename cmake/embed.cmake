# Writes a C++ source that holds a file's bytes: cmake -DIN=file -DOUT=file.cpp -DSYMBOL=name
# -DKIND=font|text -P embed.cmake. Portable to every compiler, and compiled once.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" body "${body}")
if(KIND STREQUAL "font")
  file(WRITE "${OUT}" "// Generated from ${SYMBOL}'s font file; do not edit.\n#include \"ui/fonts.h\"\n"
    "static const unsigned char bytes[] = {\n${body}0};\n"
    "namespace brasken {\nconst EmbeddedFont ${SYMBOL} = {bytes, ${size}};\n}\n")
else()
  file(WRITE "${OUT}" "// Generated from an embedded data file; do not edit.\n#include <string_view>\n"
    "static const unsigned char bytes[] = {\n${body}0};\n"
    "namespace brasken {\nextern const std::string_view ${SYMBOL};\n"
    "const std::string_view ${SYMBOL}(reinterpret_cast<const char*>(bytes), ${size});\n}\n")
endif()
