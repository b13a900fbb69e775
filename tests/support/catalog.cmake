# Writes a catalog of COUNT generated games on PLATFORMS platforms to OUT, for the picker at
# scale: titles with letters beyond ASCII, numbered so that a test knows where each one lands.
#   cmake -DCOUNT=5000 -DPLATFORMS=20 -DOUT=catalog.json -P catalog.cmake
set(first "Île" "Crâne" "Ærø" "Über" "Øresund" "Ñandú" "Šumava" "Łódź" "Ångström" "Fjörð"
    "Marrow" "Tide" "Ashen" "Pellucid" "Corvid" "Glass" "Quill" "Salt" "Ember" "Hollow")
set(second "Vale" "Lanterns" "Derby" "Run" "Saga" "Harbour" "Reach" "Tower" "Keep" "Drift"
    "Grove" "Depths" "Crossing" "Spire" "Wake")
set(names "PC" "N64" "GameCube" "Wii" "PS1" "PS2" "PSP" "Saturn" "Dreamcast" "Genesis" "SNES"
    "NES" "GBA" "DS" "3DS" "Xbox" "Xbox 360" "PS3" "Vita" "Switch" "Wii U" "Jaguar" "Lynx"
    "TurboGrafx-16" "Neo Geo" "32X" "Sega CD" "Game Gear" "Master System" "Atari 2600")
list(LENGTH first nf)
list(LENGTH second ns)
set(out "[\n")
math(EXPR last "${COUNT} - 1")
foreach(i RANGE 1 ${COUNT})
  math(EXPR a "(${i} - 1) % ${nf}")
  math(EXPR b "(${i} - 1) / ${nf} % ${ns}")
  math(EXPR p "(${i} - 1) % ${PLATFORMS}")
  list(GET first ${a} fw)
  list(GET second ${b} sw)
  list(GET names ${p} plat)
  set(sep ",")
  if(i EQUAL COUNT)
    set(sep "")
  endif()
  string(APPEND out "  {\"repo\": \"gen/game${i}\", \"title\": \"${fw} ${sw} ${i}\", \"platform\": \"${plat}\"}${sep}\n")
endforeach()
string(APPEND out "]\n")
file(WRITE "${OUT}" "${out}")
