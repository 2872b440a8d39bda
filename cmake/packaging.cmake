# Packages of the installed tree, made by `cpack` in a build folder, for
# example `cd build/release && cpack -G DEB`. The package holds what
# `cmake --install` installs, under /usr.
#
# A plain `cpack` makes every package in SEEKMARK_PACKAGE_GENERATORS; to add
# a format, append its generator there and set its variables in a block of
# its own below.

set(SEEKMARK_PACKAGE_GENERATORS DEB)

set(CPACK_PACKAGE_NAME seekmark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The seekmark authors")
set(CPACK_PACKAGE_CONTACT "The seekmark authors <seekmark@example.org>"
    CACHE STRING "Maintainer named in the packages")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "measure the work of a brute-force substring search")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "seekmark searches a text for a pattern with a naive left-to-right search,"
    "counts every byte comparison and times the search in milliseconds. Texts"
    "and patterns are random 0/1 strings, a text file with random dictionary"
    "words, or files of your own."
    ""
    "seekmark_dry reports the timer's own overhead, wordbrew writes random"
    "dictionary words and flipbrew random 0/1 strings. seekmark-sweep studies"
    "how the cost grows with the text length n, the pattern length m and the"
    "alphabet size: it runs seekmark over a grid of n, m and alphabet sizes 2"
    "to 256 (seeded uniform random texts), word counts, your own texts or the"
    "worst case, pools comparisons per alignment, compares them with the"
    "expected cost, records every run for replay and draws gnuplot charts."
    "seekmark-setup prepares a working folder with the dictionary and a sample"
    "text.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_GENERATOR ${SEEKMARK_PACKAGE_GENERATORS})
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/" "/\\.cache/" "/fuzz-artifacts/")

# Debian package.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The C and C++ runtime libraries come from dpkg-shlibdeps; the sweep tool is
# a Python 3 script, and draws its charts with gnuplot when it is there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox")

include(CPack)
