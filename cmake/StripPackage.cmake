# Run by CPack on the staged files before it packs them: executables are stripped as Debian strips them,
# of their symbols and of the compiler's .comment and .note sections.
find_program(STRIP_PROGRAM strip REQUIRED)
file(GLOB executables ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/* ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/bin/*)
foreach(executable ${executables})
  execute_process(COMMAND ${STRIP_PROGRAM} --remove-section=.comment --remove-section=.note ${executable}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed on ${executable}")
  endif()
endforeach()
if(NOT executables)
  message(FATAL_ERROR "no executable staged under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
