# Read by cpack before it makes any package (CPACK_PROJECT_CONFIG_FILE): every file time in the
# packages, and the Debian changelog's date, is the commit's time, not the time of packing.
# CPack's archive and Debian generators take SOURCE_DATE_EPOCH from the environment.
include(${CPACK_CORVANE_SOURCE_DIR}/cmake/source_date_epoch.cmake)
corvane_source_date_epoch(corvane_epoch ${CPACK_CORVANE_SOURCE_DIR})
set(ENV{SOURCE_DATE_EPOCH} ${corvane_epoch})
