# The icon's sizes, made from data/icon.svg at build time: the hicolor PNGs and the scalable
# SVG in build/icons/hicolor (laid out as they are installed), the window's own picture
# (embedded), and on Windows the executable's multi-size .ico.
find_program(BRASKEN_RSVG_CONVERT rsvg-convert REQUIRED)
set(iconSizes 16 24 32 48 64 128 256)
set(icons ${CMAKE_BINARY_DIR}/icons)

# The SVG draws in the app's red; this build's icon wears the game's accent, as its window does.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/icon.svg)
file(READ ${PROJECT_SOURCE_DIR}/data/icon.svg iconText)
string(REPLACE "#d0342c" "${gameAccent}" iconText "${iconText}")
set(iconSVG ${icons}/hicolor/scalable/apps/${installName}.svg)
file(CONFIGURE OUTPUT ${iconSVG} CONTENT "${iconText}" @ONLY)

set(iconPNGs)
foreach(s ${iconSizes})
  set(png ${icons}/hicolor/${s}x${s}/apps/${installName}.png)
  # Ninja makes an output's folder itself; Makefiles do not.
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icons}/hicolor/${s}x${s}/apps
    COMMAND ${BRASKEN_RSVG_CONVERT} -w ${s} -h ${s} -o ${png} ${iconSVG}
    DEPENDS ${iconSVG}
    VERBATIM)
  list(APPEND iconPNGs ${png})
endforeach()

# SDL's window icon: 64 px serves the task switchers at 1x and 2x.
brasken_embed(${icons}/hicolor/64x64/apps/${installName}.png ${gen}/window_icon.cpp windowIconPNG text)

set(iconICO)
if(WIN32)
  find_program(BRASKEN_ICOTOOL icotool REQUIRED)
  # Every size as a bitmap but 256, which Windows takes as PNG (a quarter of a megabyte less).
  set(iconICO ${icons}/launcher.ico)
  set(small ${iconPNGs})
  list(POP_BACK small big)
  add_custom_command(OUTPUT ${iconICO}
    COMMAND ${BRASKEN_ICOTOOL} -c -o ${iconICO} ${small} --raw=${big}
    DEPENDS ${iconPNGs}
    VERBATIM)
endif()
add_custom_target(brasken_icons ALL DEPENDS ${iconPNGs} ${iconICO})
