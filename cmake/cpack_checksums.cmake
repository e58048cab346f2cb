# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS): their SHA-256 go into
# SHA256SUMS in the folder they are put in (they are still in cpack's own folder at this point).
include(${CMAKE_CURRENT_LIST_DIR}/write_checksums.cmake)
corvane_write_checksums(${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS ${CPACK_PACKAGE_FILES})
