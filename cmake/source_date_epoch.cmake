# corvane_source_date_epoch(OUT SOURCE_DIR): the date that the packages give their files and their
# changelog, so that the same commit packs to the same bytes at any time. SOURCE_DATE_EPOCH from
# the environment when it is set; otherwise the time of the commit checked out in SOURCE_DIR;
# otherwise (a source tree without git) the time of its top CMakeLists.txt.
function(corvane_source_date_epoch out source_dir)
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch MATCHES "^[0-9]+$")
    find_program(CORVANE_GIT git)
    if(CORVANE_GIT)
      execute_process(COMMAND ${CORVANE_GIT} -C ${source_dir} log -1 --format=%ct
                      OUTPUT_VARIABLE epoch RESULT_VARIABLE status
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
      file(TIMESTAMP ${source_dir}/CMakeLists.txt epoch "%s" UTC)
    endif()
  endif()
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# As a script, at every build: writes the date into OUTPUT when it changed, so that what depends
# on OUTPUT is made again after a new commit, and only then.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P source_date_epoch.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED OUTPUT)
  corvane_source_date_epoch(epoch ${SOURCE_DIR})
  set(old "")
  if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
  endif()
  if(NOT old STREQUAL "${epoch}\n")
    file(WRITE ${OUTPUT} "${epoch}\n")
  endif()
endif()
