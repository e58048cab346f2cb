# Gathers the files of the Windows zip and installer into STAGE, the programs stripped, then makes
# the zip from them. Called by the build (CMakeLists.txt beside this file):
#
#   cmake -DSTRIP=... -DSTAGE=DIR -DFILES="SOURCE=NAME|..." -DEPOCH_FILE=... [-DZIP_PROGRAM=zip
#         -DZIP=OUT.zip] -P stage_release.cmake
#
# Every file gets the commit's time (EPOCH_FILE) and a fixed mode, whatever the umask; the zip
# lists them in name order, with no owner or extra time field and its times in UTC, so that the
# same commit gives the same zip.
file(READ ${EPOCH_FILE} epoch)
string(STRIP "${epoch}" epoch)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
string(REPLACE "|" ";" files "${FILES}")
set(names "")
foreach(pair ${files})
  if(NOT pair MATCHES "^(.+)=([^=/]+)$")
    message(FATAL_ERROR "stage_release.cmake: '${pair}' is not SOURCE=NAME")
  endif()
  set(source ${CMAKE_MATCH_1})
  set(name ${CMAKE_MATCH_2})
  set(target ${STAGE}/${name})
  if(name MATCHES "\\.exe$")
    # Debian's MinGW strip writes a new link time into the header: the commit's time, not now.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                            ${STRIP} --strip-all -o ${target} ${source} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "stage_release.cmake: stripping ${source} failed")
    endif()
    file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(COPY_FILE ${source} ${target})
    file(CHMOD ${target} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  execute_process(COMMAND touch -d @${epoch} ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "stage_release.cmake: cannot date ${target}")
  endif()
  list(APPEND names ${name})
endforeach()

if(ZIP)
  list(SORT names)
  get_filename_component(top ${STAGE} NAME)
  get_filename_component(parent ${STAGE} DIRECTORY)
  list(TRANSFORM names PREPEND ${top}/)
  file(REMOVE ${ZIP})
  # -X: no owner or extra time fields; -D: no folder entries; TZ: the stored times are in UTC.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -X -D -q -9 ${ZIP} ${names}
                  WORKING_DIRECTORY ${parent} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "stage_release.cmake: zip failed")
  endif()
endif()
