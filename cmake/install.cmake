# What `cmake --install` puts under the prefix: the viewer and tarvolique-index, a man page for
# each (gzipped), their bash completions, the viewer's desktop entry and icons, and the package's
# copyright and changelog. The man pages and the icons are made at build time. `cpack -G DEB`
# packs the same tree. No font is installed: the viewer uses fonts-unifont's file in place.
include(GNUInstallDirs)

set(PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(DEBIAN_REVISION 1)
set(TARVOLIQUE_MAINTAINER "Tarvolique maintainers <maintainers@tarvolique.org>" CACHE STRING
    "The Debian package's maintainer, as Name <address>")
find_program(GZIP gzip REQUIRED)

# A man page gzipped as Debian keeps them: best compression, no name or time stamp inside.
function(tarvolique_gzipped_man_page page target)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP} -9nc ${page} > ${page}.gz
    DEPENDS ${page}
    COMMENT "Compressing ${page}")
  add_custom_target(${target} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# tarvolique-index's man page, from its own help.
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(INDEX_MAN_PAGE ${PACKAGE_DIR}/man/tarvolique-index.1)
  add_custom_command(OUTPUT ${INDEX_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:tarvolique-index> -DHELP2MAN=${HELP2MAN}
            -DINCLUDE=${CMAKE_SOURCE_DIR}/docs/man/tarvolique-index.h2m
            -DWORK=${PACKAGE_DIR}/man -DOUTPUT=${INDEX_MAN_PAGE}
            -P ${CMAKE_SOURCE_DIR}/cmake/index_man_page.cmake
    DEPENDS tarvolique-index ${CMAKE_SOURCE_DIR}/docs/man/tarvolique-index.h2m
            ${CMAKE_SOURCE_DIR}/cmake/index_man_page.cmake
    COMMENT "Writing the man page of tarvolique-index")
  add_custom_target(index-man-page ALL DEPENDS ${INDEX_MAN_PAGE})
  tarvolique_gzipped_man_page(${INDEX_MAN_PAGE} index-man-page-gz)
else()
  message(WARNING "help2man not found: tarvolique-index will be installed without its man page")
endif()

install(TARGETS tarvolique-index RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvolique-index.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME tarvolique-index)

if(TARGET tarvolique)
  install(TARGETS tarvolique RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvolique.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tarvolique)

  configure_file(${CMAKE_SOURCE_DIR}/docs/man/tarvolique.1.in ${PACKAGE_DIR}/man/tarvolique.1
                 @ONLY)
  tarvolique_gzipped_man_page(${PACKAGE_DIR}/man/tarvolique.1 viewer-man-page-gz)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/tarvolique.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The icon in the hicolor theme's usual sizes, averaged from the committed 48 x 48 one.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(ICON_SOURCE ${CMAKE_SOURCE_DIR}/assets/tarvolique-icon.ppm)
  set(ICON_FILES)
  foreach(size 16 32 48 256)
    set(icon ${PACKAGE_DIR}/icons/${size}x${size}/tarvolique.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGE_DIR}/icons/${size}x${size}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/icon-png.py ${ICON_SOURCE}
              ${size} ${icon}
      DEPENDS ${ICON_SOURCE} ${CMAKE_SOURCE_DIR}/scripts/icon-png.py
      COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND ICON_FILES ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(desktop-icons ALL DEPENDS ${ICON_FILES})
endif()

# The package's copyright (machine-readable) and its changelog and README, gzipped.
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/tarvolique)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${DOC_DIR})
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.Debian.in
               ${PACKAGE_DIR}/doc/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${PACKAGE_DIR}/doc/changelog.Debian.gz
  COMMAND ${GZIP} -9nc ${PACKAGE_DIR}/doc/changelog.Debian > ${PACKAGE_DIR}/doc/changelog.Debian.gz
  DEPENDS ${PACKAGE_DIR}/doc/changelog.Debian
  COMMENT "Compressing the package's changelog")
add_custom_target(package-changelog ALL DEPENDS ${PACKAGE_DIR}/doc/changelog.Debian.gz)
install(FILES ${PACKAGE_DIR}/doc/changelog.Debian.gz DESTINATION ${DOC_DIR})
# The README: how to use both programs and make a list, gzipped as Debian keeps documents.
add_custom_command(OUTPUT ${PACKAGE_DIR}/doc/README.md.gz
  COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/README.md > ${PACKAGE_DIR}/doc/README.md.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "Compressing the README")
add_custom_target(package-readme ALL DEPENDS ${PACKAGE_DIR}/doc/README.md.gz)
install(FILES ${PACKAGE_DIR}/doc/README.md.gz DESTINATION ${DOC_DIR})
# What lintian is told to pass over, each with the reason beside it.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarvolique)

# The Debian package: `cpack -G DEB` in the build folder. Its run-time dependencies are read
# from the programs' shared libraries by dpkg-shlibdeps, and the font package added.
set(CPACK_PACKAGE_NAME tarvolique)
set(CPACK_PACKAGE_VENDOR "Tarvolique")
set(CPACK_PACKAGE_CONTACT "${TARVOLIQUE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "full-screen keyboard viewer for one huge sorted word list")
# Lines of at most 80 columns, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvolique shows one very large sorted English word list, the unique words of
45 source corpora, in a full-screen window driven by the keyboard alone: type a
word and the browser opens on it among its neighbours, each entry with the name
of its corpus. tarvolique-index builds, checks and queries the list's line
index from a terminal.")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-unifont")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
include(CPack)
