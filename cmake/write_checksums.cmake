# corvane_write_checksums(SUMS FILE...): records the SHA-256 of each file under its name in SUMS
# (the SHA256SUMS beside where the files are shipped), in the form `sha256sum -c SHA256SUMS`
# checks. Lines of other files already there are kept, a line of the same name is replaced, and
# the lines are sorted by name.
#
# As a script: cmake -DSUMS=.../SHA256SUMS -DFILES="a|b" -P write_checksums.cmake
function(corvane_write_checksums sums)
  foreach(file ${ARGN})
    get_filename_component(name ${file} NAME)
    set(kept "")
    if(EXISTS ${sums})
      file(STRINGS ${sums} lines)
      foreach(line ${lines})
        if(NOT line MATCHES "^[0-9a-f]+  (.*)$" OR NOT CMAKE_MATCH_1 STREQUAL name)
          list(APPEND kept "${line}")
        endif()
      endforeach()
    endif()
    file(SHA256 ${file} hash)
    list(APPEND kept "${hash}  ${name}")
    # Sorted by name: the hash is 64 characters long.
    set(keyed "")
    foreach(line ${kept})
      string(SUBSTRING "${line}" 66 -1 key)
      list(APPEND keyed "${key}\t${line}")
    endforeach()
    list(SORT keyed)
    set(text "")
    foreach(line ${keyed})
      string(REGEX REPLACE "^[^\t]*\t" "" line "${line}")
      string(APPEND text "${line}\n")
    endforeach()
    file(WRITE ${sums} "${text}")
  endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED FILES)
  string(REPLACE "|" ";" files "${FILES}")
  corvane_write_checksums(${SUMS} ${files})
endif()
