# Checks the layering of the sources: each layer includes only its own headers and those of the
# layers below it, lowest first: runtime, engine, jobs, then the two front ends app and cli, which
# include neither each other. Platform and toolkit folders (posix/, win32/, qt/) are included only
# from a folder of the same kind, and every include names its layer folder (no header found through
# the including file's folder, a `..`, or an include path of its own).
#
# Every kind of source is read (.h, .hpp, .cpp, .inl) and both forms of include ("..." and <...>).
# An include is taken where it leads: a path with `..`, or one that names a file beside the
# including one, counts from the including file's folder; any other from the source folder. A
# bracketed include counts when it names a layer folder (the others are the system's).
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
set(platform_folders posix win32 qt)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.hpp
     ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.inl)
set(faults 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT layer IN_LIST layers)
    continue()
  endif()
  get_filename_component(folder "${source}" DIRECTORY)
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" included "${line}")
    string(REGEX MATCH "^[ \t]*#[ \t]*include[ \t]*<" bracketed "${line}")
    string(REGEX MATCH "^[^/]+" named "${included}")
    if(bracketed AND NOT named IN_LIST layers)
      continue()  # a header of the system or of a library
    endif()

    # Where the include leads, from the source folder.
    if(included MATCHES "(^|/)\\.\\.?/" OR (NOT bracketed AND EXISTS ${SOURCE_DIR}/${folder}/${included}))
      cmake_path(SET reached NORMALIZE "${folder}/${included}")
    else()
      cmake_path(SET reached NORMALIZE "${included}")
    endif()
    string(REGEX MATCH "^[^/]+" target "${reached}")

    set(why "")
    if(NOT named IN_LIST layers OR NOT included STREQUAL reached)
      list(APPEND why "names no layer folder (it reaches ${reached})")
    endif()
    if(reached MATCHES "^\\.\\./")
      list(APPEND why "climbs out of the source folder")
    elseif(target IN_LIST layers AND NOT target STREQUAL layer
           AND NOT rank_${target} LESS rank_${layer})
      list(APPEND why "${layer} may not include ${target}")
    endif()
    foreach(platform IN LISTS platform_folders)
      if(reached MATCHES "(^|/)${platform}/" AND NOT source MATCHES "(^|/)${platform}/")
        list(APPEND why "only ${platform}/ folders include ${platform}/ headers")
      endif()
    endforeach()
    if(why)
      list(JOIN why "; " why)
      message("${source}: ${line}: ${why}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "check_layering: ${faults} include(s) against the layers")
endif()
list(LENGTH sources count)
message("check_layering: ${count} sources, every include within the layers")
