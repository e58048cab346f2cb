# Hardening of every program built here, in every build type: Corvane reads files that anyone may
# have made and holds passwords, so a memory fault in it must stop the program rather than be
# turned into control of it.
#
# Linux: stack protector, stack clash protection, control-flow protection (x86), full RELRO
# (relocations read-only and bound at start-up), and the checked libc functions of
# _FORTIFY_SOURCE=3. FORTIFY needs optimisation (the compiler works out the object sizes), so it is
# left out of unoptimised builds, and out of sanitizer and fuzz builds, whose own checks of the
# same calls it would hide. Programs stay position-independent (the compiler's default here).
#
# Windows: the stack protector, its runtime (libssp) linked statically like the rest; the PE
# flags for ASLR with high entropy and DEP come from the linker's defaults and are checked by the
# tests.
#
# -DCORVANE_HARDENING=OFF builds without them, to measure what they cost.
option(CORVANE_HARDENING "Build with the stack protector, FORTIFY, RELRO and control-flow protection" ON)
if(NOT CORVANE_HARDENING)
  return()
endif()

include(CheckCXXCompilerFlag)

if(WIN32)
  # The flag on the link line too: it makes the compiler driver link libssp.
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
  return()
endif()

add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fstack-clash-protection CORVANE_HAS_STACK_CLASH_PROTECTION)
if(CORVANE_HAS_STACK_CLASH_PROTECTION)
  add_compile_options(-fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
  add_compile_options(-fcf-protection)
  # The linker marks a program as ready for indirect-branch tracking and shadow stacks only when
  # every object it links says so, and Debian 12's C library start files (Scrt1.o, crti.o,
  # crtn.o) say nothing: they were built without the flag. They hold no indirect branch target of
  # ours and return in order, so the program is marked here; the markers only take effect where
  # the C library and every loaded library carry them too.
  add_link_options(LINKER:-z,ibt,-z,shstk)
endif()
add_link_options(LINKER:-z,relro,-z,now)

if(NOT CORVANE_SANITIZE AND NOT CORVANE_FUZZ)
  # Any level the compiler sets on its own is replaced, not redefined (a warning, so an error here).
  add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
endif()
