# Run by cpack once it has installed the files to pack (CPACK_PRE_BUILD_SCRIPTS): the Debian
# package gets its changelog, /usr/share/doc/corvane/changelog.gz, dated with the commit's time
# (SOURCE_DATE_EPOCH, set by cmake/cpack_project_config.cmake) and compressed without a name or
# time stamp inside. Other generators get nothing.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
string(TIMESTAMP corvane_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(doc ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_PACKAGE_NAME})
# 0644 whatever the builder's umask, as the installed files are.
configure_file(${CPACK_CORVANE_SOURCE_DIR}/packaging/changelog.in ${doc}/changelog @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND gzip -9 -n -f ${doc}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip of the Debian changelog failed")
endif()
