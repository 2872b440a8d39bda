# Packages of the installed tree, made by `cpack` in a build folder, for
# example `cpack --preset deb` or `cd build/release && cpack -G DEB`. The
# package holds what `cmake --install` installs, under /usr.
#
# A plain `cpack` makes every package in SEEKMARK_PACKAGE_GENERATORS; to add
# a format, append its generator there and set its variables in a block of
# its own below.

include(${CMAKE_CURRENT_LIST_DIR}/package-info.cmake)

set(SEEKMARK_PACKAGE_GENERATORS DEB)
set(CPACK_GENERATOR ${SEEKMARK_PACKAGE_GENERATORS})

# Debian package. Its version carries a Debian revision, so that a rebuild of
# the same release can be told apart, and packaging/debian/changelog names
# that version in its first entry.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries come from dpkg-shlibdeps; the sweep tool is
# a Python 3 script, and draws its charts with gnuplot when it is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3 (>= 3.10)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox")
# Debian ships programs without their symbols.
set(CPACK_STRIP_FILES ON)

# What Debian asks of every package and `cmake --install` has no use for: a
# machine-readable copyright file, the Debian changelog and man pages, both
# compressed, and lintian's overrides. cmake/debian-tree.cmake adds them to
# the staged tree just before it is packed.
set(SEEKMARK_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)

# The copyright file quotes the licence texts from LICENSE and
# data/DICTIONARY-COPYRIGHT, so each is written once. A licence text in it is
# indented by one blank, with " ." for an empty line and no trailing blanks.
function(seekmark_copyright_text source regex out)
    file(READ ${source} text)
    if(NOT text MATCHES "${regex}")
        message(FATAL_ERROR "${source}: no licence text matching ${regex}")
    endif()
    string(STRIP "${CMAKE_MATCH_0}" text)
    string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
    string(REGEX REPLACE "\n\n" "\n.\n" text "${text}")
    string(REGEX REPLACE "\n" "\n " text "${text}")
    set(${out} " ${text}" PARENT_SCOPE)
endfunction()
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE SEEKMARK_COPYRIGHT
     REGEX "^Copyright \\(c\\) " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) " "" SEEKMARK_COPYRIGHT "${SEEKMARK_COPYRIGHT}")
seekmark_copyright_text(${PROJECT_SOURCE_DIR}/LICENSE
                        "Permission is hereby granted.*SOFTWARE\\." EXPAT_LICENSE)
seekmark_copyright_text(${PROJECT_SOURCE_DIR}/data/DICTIONARY-COPYRIGHT ".+"
                        DICTIONARY_LICENSE)
configure_file(${SEEKMARK_DEBIAN_DIR}/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/data/DICTIONARY-COPYRIGHT)

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-tree.cmake)
set(CPACK_SEEKMARK_DEBIAN_COPYRIGHT ${CMAKE_BINARY_DIR}/debian/copyright)
set(CPACK_SEEKMARK_DEBIAN_CHANGELOG ${SEEKMARK_DEBIAN_DIR}/changelog)
set(CPACK_SEEKMARK_DEBIAN_OVERRIDES ${SEEKMARK_DEBIAN_DIR}/lintian-overrides)
set(CPACK_SEEKMARK_STRIP ${CMAKE_STRIP})
set(CPACK_SEEKMARK_BINDIR ${CMAKE_INSTALL_BINDIR})
set(CPACK_SEEKMARK_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_SEEKMARK_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_SEEKMARK_DATAROOTDIR ${CMAKE_INSTALL_DATAROOTDIR})

include(CPack)
