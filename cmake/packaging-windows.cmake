# A ZIP of the Windows build that unpacks into one folder,
# seekmark-<version>-win64/: the four programs side by side with the
# dictionary (wordbrew reads it from the working folder, and the drivers find
# the generators there), the sample text, README-windows.txt, the README, the
# Windows guide windows.md and the licences.
#
#   cpack --preset zip    -> build/windows/seekmark-<version>-win64.zip
#   (or: cmake --build --preset windows --target package)

include(${CMAKE_CURRENT_LIST_DIR}/package-info.cmake)

set(ZIP_COMPONENT windows_zip)
install(TARGETS seekmark seekmark_dry wordbrew flipbrew
        RUNTIME DESTINATION . COMPONENT ${ZIP_COMPONENT})
install(FILES LICENSE
              README.md
              docs/windows.md
              data/dictionary.txt
              data/gpl-3.0.txt
              data/DICTIONARY-COPYRIGHT
              data/SAMPLE-TEXT-NOTE
        DESTINATION . COMPONENT ${ZIP_COMPONENT})

# The Windows notes end their lines in CR LF, which every Windows editor
# shows as lines; the source keeps LF like every other file.
file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README-windows.txt WINDOWS_README)
string(CONFIGURE "${WINDOWS_README}" WINDOWS_README @ONLY)
string(REPLACE "\r\n" "\n" WINDOWS_README "${WINDOWS_README}")
string(REPLACE "\n" "\r\n" WINDOWS_README "${WINDOWS_README}")
file(WRITE ${CMAKE_BINARY_DIR}/README-windows.txt "${WINDOWS_README}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/windows/README-windows.txt)
install(FILES ${CMAKE_BINARY_DIR}/README-windows.txt DESTINATION . COMPONENT ${ZIP_COMPONENT})

# The programs carry MinGW-w64's winpthreads, linked in statically, whose
# licence asks for its notice to travel with the binaries.
set(MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright)
if(EXISTS ${MINGW_COPYRIGHT})
    install(FILES ${MINGW_COPYRIGHT} DESTINATION . RENAME MINGW-W64-COPYRIGHT
            COMPONENT ${ZIP_COMPONENT})
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME seekmark-${PROJECT_VERSION}-win64)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${ZIP_COMPONENT})
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
# Everything sits in one folder named like the ZIP, so that unpacking it
# beside other files scatters nothing.
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Without their symbols the programs shrink from 2.6 MB to 1 MB each.
set(CPACK_STRIP_FILES ON)
include(CPack)
