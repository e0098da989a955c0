# The Debian package, built by CPack's DEB generator from the same install rules that
# `cmake --install` follows. ./build.sh package configures a build with
# VELMORA_DEBIAN_PACKAGE=ON and runs `cpack`.
option(VELMORA_DEBIAN_PACKAGE "Lay out the documentation as a Debian package wants it" OFF)
set(VELMORA_PACKAGE_MAINTAINER "The Velmora developers <velmora@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

if(NOT VELMORA_DEBIAN_PACKAGE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${VELMORA_INSTALL_DOCDIR})
  return()
endif()

# Debian wants its own copyright file and a change log beside it, both with the package's
# version; the licence text is inside the copyright file.
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
execute_process(COMMAND date --utc --rfc-email --date ${VELMORA_RELEASE_DATE}
                OUTPUT_VARIABLE changelog_date OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${GZIP} -9 -n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(velmora_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${VELMORA_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT ${VELMORA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VELMORA_HOMEPAGE})
# The shared libraries' packages come from dpkg-shlibdeps; the rest is what the window needs
# at run time without linking it: the Chinese captions' font, Qt's TIFF reader and Qt's own
# Traditional Chinese texts for its dialogs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, qt6-image-formats-plugins, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare product photographs for an online auction shop")
# CPack puts the summary on the Description line and indents the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Velmora shows the images of a folder as a grid of captioned thumbnails. The
chosen ones are sized (to a fixed width and height, to a width, to a height
or by a percentage, optionally on a square canvas in a background colour),
turned in quarter turns and saved as baseline JPEG files named NEW_ and their
own name in an output folder. The window's texts are in Traditional Chinese.

velmora-convert does the same conversion from scripts, on every core.")
include(CPack)
