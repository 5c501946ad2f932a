# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on (fortified
# functions, stack protector, relocations read-only and bound at start), for optimised builds. The build
# type keeps its own -O and -g; sanitised and fuzzing builds go without, since fortified calls bypass
# the sanitisers' checks.
option(QUORLS_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(QUORLS_HARDENING AND DPKG_BUILDFLAGS AND NOT QUORLS_SANITIZE AND NOT QUORLS_FUZZ)
  set(optimised $<NOT:$<CONFIG:Debug>>)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # The prefix map names the folder cmake runs in, not the sources.
    list(FILTER flags EXCLUDE REGEX "^-O|^-g$|^-ffile-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      add_link_options("$<${optimised}:${flags}>")
    else()
      add_compile_options("$<${optimised}:${flags}>")
    endif()
  endforeach()
endif()
