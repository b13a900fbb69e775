# `cmake --install build --prefix P` and the packages (`cpack` in the build folder: a Debian
# package and a .tar.gz of the same tree). Every installed name is installName
# (cmake/game.cmake), so that two games' launchers install side by side.
include(GNUInstallDirs)
set(maintainer "brasken launcher maintainers <maintainers@brasken.invalid>" CACHE STRING
    "The packages' maintainer, as \"Name <address>\"")

set(pkg ${CMAKE_BINARY_DIR}/package)
# The package's one-line summary; the desktop entry and the AppStream file say it too, from
# their templates, where the translators see it.
if(all STREQUAL "true")
  set(summary "Build ported games from your own copies and play them")
  set(mode "-all")
else()
  set(summary "Build ${gameTitle} from your own copy of the game and play it")
  set(mode "")
endif()
set(homepage "${webBase}/${gameRepo}")
# Debian's versions start with a digit: "v0.7.1" gives 0.7.1, a tag without one 0~tag.
string(REGEX REPLACE "^v([0-9])" "\\1" packageVersion "${version}")
string(REGEX REPLACE "[^A-Za-z0-9.+~]" "~" packageVersion "${packageVersion}")
if(NOT packageVersion MATCHES "^[0-9]")
  set(packageVersion "0~${packageVersion}")
endif()

# Each file format's escapes for the texts that come from the manifest.
string(REPLACE "\\" "\\\\" desktopGameTitle "${gameTitle}")
foreach(v gameTitle homepage)
  string(REPLACE "&" "&amp;" x "${${v}}")
  string(REPLACE "<" "&lt;" x "${x}")
  string(REPLACE ">" "&gt;" x "${x}")
  string(SUBSTRING "${v}" 0 1 first)
  string(SUBSTRING "${v}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(xml${first}${rest} "${x}")
endforeach()
# In roff a backslash starts an escape and a hyphen may become a dash.
string(REPLACE "\\" "\\e" manTitle "${gameTitle}")
string(REPLACE "-" "\\-" manTitle "${manTitle}")
string(REPLACE "-" "\\-" manState "${gameName}")
string(TOUPPER "${installName}" manName)
string(REPLACE "-" "\\-" manName "${manName}")
if(all STREQUAL "true")
  set(allNote "\nThis build opens in that mode; \\fB\\-all=false\\fR opens on ${manTitle}.")
else()
  set(allNote "\nThis build opens on ${manTitle}; \\fB\\-all\\fR opens the catalog.")
endif()
# AppStream's identifiers are reverse domain names of letters, digits and "_".
string(REGEX REPLACE "[^a-z0-9.]" "_" appstreamId "${installName}")
set(appstreamId "org.brasken.${appstreamId}")

# The desktop entry and the AppStream file speak every catalog's language: msgfmt writes each
# translation beside the English text (Name[de]=..., xml:lang="de"), then the game's title,
# escaped for the format, takes the place of {game} in all of them.
set(poCopy ${pkg}/po)
file(REMOVE_RECURSE ${poCopy})
file(COPY ${poFiles} DESTINATION ${poCopy})
set(linguas "")
foreach(po ${poFiles})
  get_filename_component(lang ${po} NAME_WE)
  string(APPEND linguas "${lang}\n")
endforeach()
file(WRITE ${poCopy}/LINGUAS "${linguas}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${poFiles})
function(brasken_translated template name kind title)
  configure_file(${template} ${pkg}/template/${name} @ONLY)
  execute_process(
    COMMAND ${BRASKEN_MSGFMT} --${kind} --template=${pkg}/template/${name} -d ${poCopy}
            -o ${pkg}/template/${name}.translated
    RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "msgfmt cannot translate ${template}: ${why}")
  endif()
  file(READ ${pkg}/template/${name}.translated text)
  string(REPLACE "{game}" "${title}" text "${text}")
  file(WRITE ${pkg}/template/${name}.done "${text}")
  file(COPY_FILE ${pkg}/template/${name}.done ${pkg}/${name} ONLY_IF_DIFFERENT)
endfunction()
brasken_translated(${PROJECT_SOURCE_DIR}/data/brasken-launcher${mode}.desktop.in ${installName}.desktop
                   desktop "${desktopGameTitle}")
brasken_translated(${PROJECT_SOURCE_DIR}/data/brasken-launcher${mode}.metainfo.xml.in
                   ${appstreamId}.metainfo.xml xml "${xmlGameTitle}")
configure_file(${PROJECT_SOURCE_DIR}/data/brasken-launcher.1.in ${pkg}/${installName}.1 @ONLY)

# The licence of what the executable embeds goes beside it; the shared libraries bring their
# own with their packages.
set(fontCopyright /usr/share/doc/fonts-dejavu-core/copyright)
if(EXISTS ${fontCopyright})
  file(READ ${fontCopyright} fontLicence)
else()
  set(fontLicence "The DejaVu fonts' licence: https://dejavu-fonts.github.io/License.html\n")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${pkg}/copyright @ONLY)
# Debian wants a changelog in every package; this one names the release and the game's commit.
# SOURCE_DATE_EPOCH, when set, gives the date.
string(TIMESTAMP changelogDate "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${pkg}/changelog CONTENT "@installName@ (@packageVersion@) unstable; urgency=medium

  * The brasken launcher @version@ for @gameTitle@, building the game's commit
    @commit@.

 -- @maintainer@  @changelogDate@
" @ONLY)

# Compressed as Debian's policy wants; `man -l` and man-db read them as they are. -n keeps the
# name and time out of the file, so that the same sources give the same package.
find_program(BRASKEN_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${pkg}/${installName}.1.gz
  COMMAND ${BRASKEN_GZIP} -9nkf ${pkg}/${installName}.1
  DEPENDS ${pkg}/${installName}.1
  VERBATIM)
add_custom_command(OUTPUT ${pkg}/changelog.gz
  COMMAND ${BRASKEN_GZIP} -9nkf ${pkg}/changelog
  DEPENDS ${pkg}/changelog
  VERBATIM)
add_custom_target(brasken_package_files ALL DEPENDS ${pkg}/${installName}.1.gz ${pkg}/changelog.gz)

# The build folder keeps build/brasken-launcher; the installed copy takes this build's name.
# Only targets are stripped by install --strip and CPack, so the copy is stripped here, as
# Debian strips: the debug information and the compiler's notes go, the dynamic symbols that
# name a crash's stack stay.
install(PROGRAMS $<TARGET_FILE:brasken-launcher> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${installName})
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${installName}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
# The desktop module (screen readers, the desktop's wishes), where the launcher looks for it:
# ../lib/<its name>/modules/ from the executable. A private module is no library for ldconfig,
# which CPack would call for one directly under a folder of lib.
install(TARGETS brasken-access LIBRARY DESTINATION lib/${installName}/modules)
install(FILES ${pkg}/${installName}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${pkg}/${appstreamId}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(s ${iconSizes})
  install(FILES ${icons}/hicolor/${s}x${s}/apps/${installName}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${s}x${s}/apps)
endforeach()
install(FILES ${iconSVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${pkg}/${installName}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${pkg}/copyright ${pkg}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${installName})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_NAME ${installName})
set(CPACK_PACKAGE_VERSION ${packageVersion})
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${summary}")
set(CPACK_PACKAGE_FILE_NAME ${installName}-${packageVersion}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian's games section is for games in /usr/games; this is the tool that builds one.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${homepage}")
# What the launcher calls when it is there: opening files and pages, the desktop folder, and
# the folder dialog. Fonts for the scripts beyond the embedded ones are the desktop's own; the
# launcher suggests Noto's for text that no installed font holds.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, xdg-user-dirs, zenity | kdialog")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-noto-core, fonts-noto-cjk, fonts-noto-color-emoji")
# The synopsis is the summary; this is the rest, in lines that fit 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "It never ships the game: it finds your own copy, or asks where it is,
downloads the port's sources and runs the port's setup with a live log and a
progress bar. When the build is done it offers a Play button for each launcher
that the build made, desktop shortcuts to them, and a notice when a newer
release exists.")
include(CPack)
