# What every package says about itself, the .deb (packaging.cmake) and the
# Windows ZIP (packaging-windows.cmake) alike: its name, version, vendor,
# maintainer, summary and description, and the licence and README it carries.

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
# Regular expressions, written into CPackSourceConfig.cmake: each backslash is
# doubled once for this file and once for that one.
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git" "/build/" "/\\\\.cache/" "/fuzz-artifacts/")
