# What the desktop knows this build by, read from the manifest: the game's title and accent,
# and installName, the one name of the package, the installed executable, the desktop entry,
# the icons and the man page.
#
# The repository's own game keeps "brasken-launcher". Another manifest gives
# "brasken-launcher-<slug>", the slug taken from the manifest's "repo" the way the launcher
# names the game's state file (its last element), lowered, every run of anything but a-z and
# 0-9 made one "-"; the title stands in when "repo" gives nothing. Two games' launchers then
# share no installed file. -DpackageName=... gives the whole name instead.
set(packageName "" CACHE STRING
    "Name of the package, executable, desktop entry, icons and man page (empty: from the manifest)")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")

file(READ "${manifest}" manifestText)
# A manifest that does not read gives empty fields here; the launcher itself reports it.
# A text by language tag gives its English one ("en"), else its first.
function(brasken_manifest_text out)
  string(JSON value ERROR_VARIABLE err GET "${manifestText}" ${ARGN})
  if(err)
    set(value "")
  else()
    string(JSON type ERROR_VARIABLE err TYPE "${manifestText}" ${ARGN})
    if(type STREQUAL "OBJECT")
      string(JSON value ERROR_VARIABLE err GET "${manifestText}" ${ARGN} en)
      if(err)
        string(JSON first ERROR_VARIABLE err MEMBER "${manifestText}" ${ARGN} 0)
        string(JSON value ERROR_VARIABLE err GET "${manifestText}" ${ARGN} "${first}")
      endif()
      if(err)
        set(value "")
      endif()
    endif()
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

function(brasken_slug out text)
  string(TOLOWER "${text}" s)
  string(REGEX REPLACE "[^a-z0-9]+" "-" s "${s}")
  string(REGEX REPLACE "^-+|-+$" "" s "${s}")
  set(${out} "${s}" PARENT_SCOPE)
endfunction()

brasken_manifest_text(gameTitle title)
brasken_manifest_text(gameRepo repo)
brasken_manifest_text(gameAccent accent)
if(gameTitle STREQUAL "")
  brasken_manifest_text(gameTitle game name)
endif()

# The icon takes the accent the window shows (parseAccent: a hexadecimal number of at most 32
# bits, "#" optional, its low 24 bits the colour); the app's own red when there is none.
string(TOLOWER "${gameAccent}" gameAccent)
string(REGEX REPLACE "^#" "" gameAccent "${gameAccent}")
string(LENGTH "${gameAccent}" n)
if(gameAccent MATCHES "^[0-9a-f]+$" AND n LESS_EQUAL 8)
  set(gameAccent "00000${gameAccent}")
  string(LENGTH "${gameAccent}" n)
  math(EXPR n "${n} - 6")
  string(SUBSTRING "${gameAccent}" ${n} 6 gameAccent)
  set(gameAccent "#${gameAccent}")
else()
  set(gameAccent "#d0342c")
endif()

string(REGEX REPLACE "/+$" "" gameName "${gameRepo}")
string(REGEX REPLACE "^.*/" "" gameName "${gameName}")
if(packageName)
  set(installName "${packageName}")
else()
  file(REAL_PATH "${manifest}" given)
  file(REAL_PATH "${PROJECT_SOURCE_DIR}/game/launcher.json" own)
  if(given STREQUAL own)
    set(installName brasken-launcher)
  else()
    brasken_slug(slug "${gameName}")
    if(slug STREQUAL "")
      brasken_slug(slug "${gameTitle}")
    endif()
    if(slug STREQUAL "")
      message(FATAL_ERROR "the manifest names no game (\"repo\" or \"title\"): give -DpackageName=...")
    endif()
    set(installName "brasken-launcher-${slug}")
  endif()
endif()
# Debian's rule for package names, which also keeps the name a plain file name everywhere.
if(NOT installName MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "packageName must be lower-case letters, digits, '+', '-' and '.', not \"${installName}\"")
endif()
if(gameTitle STREQUAL "")
  set(gameTitle "${installName}")
endif()
