# The same commit gives the same bytes wherever and whenever it is built: no path of the checkout
# or of the build folder in the programs (debug information, file names in messages) and no link
# time in the Windows programs. The build ID of the Linux programs is a hash of their content, so
# it follows. The packages take their dates from the commit (cmake/source_date_epoch.cmake).
#
# The build folder's mapping comes last so that it wins for a build folder inside the checkout.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
