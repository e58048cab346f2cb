# Run by cpack once the packages are made (CPACK_POST_BUILD_SCRIPTS), before their checksums: each
# member of a .deb (debian-binary, control.tar.gz, data.tar.gz) gets the mode 0644 in the package's
# ar index, as dpkg-deb writes it. CPack copies into that index the mode of the files it has just
# written, which follows the builder's umask (0664 under umask 002), so that two builds of one
# commit would differ in those bytes alone. The members' contents are not touched.
#
# An ar member's header is 60 bytes: name (16), time (12), owner (6), group (6), mode (8),
# size (10), then "`\n"; the member follows, padded to an even length.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# corvane_ar_field(OUT HEX FIRST LENGTH): the bytes FIRST..FIRST+LENGTH-1 of a header read as HEX,
# as text, trailing spaces dropped. A header holds printable ASCII only.
function(corvane_ar_field out hex first length)
  math(EXPR start "${first} * 2")
  math(EXPR count "${length} * 2")
  string(SUBSTRING "${hex}" ${start} ${count} field)
  set(text "")
  while(field)
    string(SUBSTRING "${field}" 0 2 pair)
    string(SUBSTRING "${field}" 2 -1 field)
    math(EXPR code "0x${pair}")
    if(code LESS 32 OR code GREATER 126)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    string(ASCII ${code} char)
    string(APPEND text "${char}")
  endwhile()
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  # The 8 bytes of the mode field, read by dd.
  set(mode_file ${package}.mode)
  file(WRITE ${mode_file} "100644  ")
  file(SIZE ${package} package_size)
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "debian_member_modes.cmake: ${package} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS package_size)
    file(READ ${package} header OFFSET ${offset} LIMIT 60 HEX)
    corvane_ar_field(name "${header}" 0 16)
    corvane_ar_field(mode "${header}" 40 8)
    corvane_ar_field(size "${header}" 48 10)
    string(LENGTH "${header}" header_length)
    if(header_length EQUAL 120)
      string(SUBSTRING "${header}" 116 4 end)
    endif()
    if(NOT header_length EQUAL 120 OR NOT end STREQUAL "600a" OR NOT mode MATCHES "^[0-7]+$"
       OR NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "debian_member_modes.cmake: ${package} has no member header at byte ${offset}")
    endif()
    if(NOT mode STREQUAL "100644")
      math(EXPR mode_offset "${offset} + 40")
      execute_process(
        COMMAND dd if=${mode_file} of=${package} bs=1 seek=${mode_offset} count=8 conv=notrunc
                status=none
        RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "debian_member_modes.cmake: cannot set the mode of ${name} in ${package}")
      endif()
    endif()
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
  file(REMOVE ${mode_file})
endforeach()
