# SPDX-License-Identifier: MIT
# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the staged installation before
# the Debian package is made: Debian wants the manual page and the changelog
# compressed, a copyright file beside the changelog, and lintian the
# overrides of the package. A plain `cmake --install` leaves the page as it
# is and adds none of these files.
set(staging "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc_dir "${staging}/share/doc/${CPACK_PACKAGE_NAME}")
set(man_page "${staging}/share/man/man1/quorlane.1")

find_program(GZIP gzip REQUIRED)

# gzip -9n: the best compression, and no name or time stamp in the header,
# so that the package's bytes do not depend on when it was built.
function(compress_into source target)
  execute_process(COMMAND ${GZIP} -9nc "${source}" OUTPUT_FILE "${target}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

if(NOT EXISTS "${man_page}")
  message(FATAL_ERROR "the staged installation has no manual page at ${man_page}")
endif()
compress_into("${man_page}" "${man_page}.gz")
file(REMOVE "${man_page}")

file(MAKE_DIRECTORY "${doc_dir}")
compress_into("${CPACK_QUORLANE_PACKAGING_DIR}/debian/changelog" "${doc_dir}/changelog.Debian.gz")
file(COPY_FILE "${CPACK_QUORLANE_PACKAGING_DIR}/debian/copyright" "${doc_dir}/copyright")
file(CHMOD "${doc_dir}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(overrides_dir "${staging}/share/lintian/overrides")
file(MAKE_DIRECTORY "${overrides_dir}")
file(COPY_FILE "${CPACK_QUORLANE_PACKAGING_DIR}/debian/lintian-overrides"
     "${overrides_dir}/${CPACK_PACKAGE_NAME}")
file(CHMOD "${overrides_dir}/${CPACK_PACKAGE_NAME}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
     WORLD_READ)
