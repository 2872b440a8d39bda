# Run by cpack once the tree to package is staged (CPACK_PRE_BUILD_SCRIPTS):
# gives the Debian package what Debian asks of it and a plain install has no
# use for.
#   - the programs without the .comment and .note sections, as Debian's own
#     builds strip them (CPACK_STRIP_FILES has taken their symbols already);
#   - every man page compressed with gzip -9n (no name, no time stamp, so the
#     same page always gives the same bytes);
#   - copyright, the machine-readable licence file, in the documentation;
#   - changelog.Debian.gz, the Debian changelog, compressed the same way;
#   - lintian's overrides, each with the reason for it;
#   - the modes Debian expects, whatever the builder's umask and the source
#     files' modes (a release tarball unpacked under umask 0002 has 0664
#     files): 0755 for folders and for files that anyone may run, 0644 for
#     the rest.
# Every variable it reads is set in cmake/packaging.cmake.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "no staged tree at ${root}")
endif()

find_program(GZIP gzip REQUIRED)
function(compress source destination)
    execute_process(COMMAND ${GZIP} -9nc "${source}"
                    OUTPUT_FILE "${destination}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "gzip ${source} failed: ${status}")
    endif()
endfunction()

file(GLOB programs "${root}/${CPACK_SEEKMARK_BINDIR}/*")
foreach(program IN LISTS programs)
    file(READ "${program}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND "${CPACK_SEEKMARK_STRIP}" --remove-section=.comment
                                --remove-section=.note "${program}"
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${CPACK_SEEKMARK_STRIP} ${program} failed: ${status}")
        endif()
    endif()
endforeach()

file(GLOB pages "${root}/${CPACK_SEEKMARK_MANDIR}/man*/*")
list(FILTER pages EXCLUDE REGEX "\\.gz$")
if(NOT pages)
    message(FATAL_ERROR "no man pages under ${root}/${CPACK_SEEKMARK_MANDIR}")
endif()
foreach(page IN LISTS pages)
    compress("${page}" "${page}.gz")
    file(REMOVE "${page}")
endforeach()

set(doc "${root}/${CPACK_SEEKMARK_DOCDIR}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_SEEKMARK_DEBIAN_COPYRIGHT}" "${doc}/copyright")
compress("${CPACK_SEEKMARK_DEBIAN_CHANGELOG}" "${doc}/changelog.Debian.gz")

set(overrides "${root}/${CPACK_SEEKMARK_DATAROOTDIR}/lintian/overrides")
file(MAKE_DIRECTORY "${overrides}")
file(COPY_FILE "${CPACK_SEEKMARK_DEBIAN_OVERRIDES}" "${overrides}/${CPACK_PACKAGE_NAME}")

# Last, once every file is in place. chmod's X sets the execute bits of
# folders and of files that already have one; = clears every other bit.
find_program(CHMOD chmod REQUIRED)
execute_process(COMMAND ${CHMOD} -R u=rwX,go=rX "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "chmod of the staged tree ${CPACK_TEMPORARY_INSTALL_DIRECTORY} failed: ${status}")
endif()
