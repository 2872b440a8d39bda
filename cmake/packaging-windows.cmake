# A ZIP of the Windows build: the four programs side by side with the
# dictionary (wordbrew reads it from the working folder, and the drivers find
# the generators there), the sample text, the README and the licences.
#
#   cmake --build --preset windows --target package    -> build/windows/seekmark-<version>-win64.zip

set(ZIP_COMPONENT windows_zip)
install(TARGETS seekmark seekmark_dry wordbrew flipbrew
        RUNTIME DESTINATION . COMPONENT ${ZIP_COMPONENT})
install(FILES LICENSE
              README.md
              data/dictionary.txt
              data/DICTIONARY-COPYRIGHT
              data/SAMPLE-TEXT-NOTE
              data/gpl-3.0.txt
        DESTINATION . COMPONENT ${ZIP_COMPONENT})
# The programs carry MinGW-w64's winpthreads, linked in statically, whose
# licence asks for its notice to travel with the binaries.
set(MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright)
if(EXISTS ${MINGW_COPYRIGHT})
    install(FILES ${MINGW_COPYRIGHT} DESTINATION . RENAME MINGW-W64-COPYRIGHT
            COMPONENT ${ZIP_COMPONENT})
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME seekmark)
set(CPACK_PACKAGE_VENDOR seekmark)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Measures the work of a brute-force substring search")
set(CPACK_PACKAGE_FILE_NAME seekmark-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZIP_COMPONENT})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
# Without their symbols the programs shrink from 2.6 MB to 1 MB each.
set(CPACK_STRIP_FILES ON)
include(CPack)
