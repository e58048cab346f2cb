# Checks the layering of the sources: each layer includes only its own headers and those of the
# layers below it, lowest first: runtime, engine, jobs, then the two front ends app and cli, which
# include neither each other. Platform folders (posix/, win32/) are included only from the same
# platform's folders, and every include names its layer folder (no header found through an include
# path of its own).
#
#   cmake -DSOURCE_DIR=<the src folder> -P check_layering.cmake
#
# Prints every include that breaks a rule and fails when there is one. Run by ctest as `layering`.

cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layering: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(layers runtime engine jobs app cli)
set(rank_runtime 0)
set(rank_engine 1)
set(rank_jobs 2)
set(rank_app 3)
set(rank_cli 3)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(faults 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT layer IN_LIST layers)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+" target "${included}")
    set(why "")
    if(NOT included MATCHES "/")
      set(why "names no layer folder")
    elseif(target IN_LIST layers)
      if(NOT target STREQUAL layer AND NOT rank_${target} LESS rank_${layer})
        set(why "${layer} may not include ${target}")
      endif()
    endif()
    foreach(platform posix win32)
      if(included MATCHES "/${platform}/" AND NOT source MATCHES "/${platform}/")
        set(why "only ${platform}/ folders include ${platform}/ headers")
      endif()
    endforeach()
    if(why)
      message("${source}: #include \"${included}\": ${why}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "check_layering: ${faults} include(s) against the layers")
endif()
list(LENGTH sources count)
message("check_layering: ${count} sources, every include within the layers")
