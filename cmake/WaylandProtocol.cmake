# Client code for a Wayland protocol, generated at build time by wayland-scanner from its XML:
# wayland_protocol_sources(<list variable> <xml file>) appends the generated .c and .h to the list
# and puts their folder on the include path of whoever uses the list.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

function(wayland_protocol_sources out xml)
  get_filename_component(base ${xml} NAME_WE)
  set(dir ${CMAKE_BINARY_DIR}/wayland-protocols)
  file(MAKE_DIRECTORY ${dir})
  add_custom_command(OUTPUT ${dir}/${base}-client.h
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${dir}/${base}-client.h
    DEPENDS ${xml} VERBATIM)
  add_custom_command(OUTPUT ${dir}/${base}-protocol.c
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/${base}-protocol.c
    DEPENDS ${xml} VERBATIM)
  set(${out} ${${out}} ${dir}/${base}-client.h ${dir}/${base}-protocol.c PARENT_SCOPE)
endfunction()
