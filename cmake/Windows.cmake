# The Windows screen saver, quorls.scr, cross-built with mingw-w64 (see cmake/toolchains/): the module,
# the platform's core and dialogs, the Windows backend and the profile on Windows' own file calls. The
# dialogs' bitmap faces and the icon are made on the build machine, with its own compiler and FreeType,
# by tools/windows_data, since Windows has neither the faces nor FreeType.

set(generated ${CMAKE_BINARY_DIR}/generated)
set(native ${CMAKE_BINARY_DIR}/native-tools)
file(GLOB native_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/graphics/*.cpp
     ${PROJECT_SOURCE_DIR}/platform/graphics/*.h)
add_custom_command(OUTPUT ${generated}/bitmap_faces.cpp ${generated}/quorls.ico
  COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CXXFLAGS --unset=LDFLAGS
          ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR}/tools/windows_data -B ${native} -DCMAKE_BUILD_TYPE=Release
  COMMAND ${CMAKE_COMMAND} --build ${native}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
  COMMAND ${native}/quorls_windows_data ${generated}/bitmap_faces.cpp ${generated}/quorls.ico
  DEPENDS ${PROJECT_SOURCE_DIR}/tools/windows_data/windows_data.cpp ${PROJECT_SOURCE_DIR}/tools/windows_data/CMakeLists.txt
          ${native_sources} ${PROJECT_SOURCE_DIR}/resources/icon.cpp
  COMMENT "Making the Windows build's bitmap faces and icon on the build machine" VERBATIM)

# A static library of the named sources, with the project's warnings.
function(quorls_windows_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${QUORLS_WARNINGS})
  target_link_libraries(${name} PUBLIC quorls_api)
endfunction()

add_library(quorls_api INTERFACE)
target_include_directories(quorls_api INTERFACE ${PROJECT_SOURCE_DIR})

# The only user of windows.h.
file(GLOB native_layer CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/win32/native_*.cpp)
quorls_windows_library(quorls_win32_native ${native_layer})
target_link_libraries(quorls_win32_native PRIVATE user32 gdi32 shell32 ole32)

file(GLOB graphics CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/graphics/*.cpp)
list(FILTER graphics EXCLUDE REGEX "font_freetype\\.cpp$")
quorls_windows_library(quorls_graphics ${graphics} ${PROJECT_SOURCE_DIR}/platform/graphics/compiled/compiled_faces.cpp
                       ${generated}/bitmap_faces.cpp)

quorls_windows_library(quorls_profile ${PROJECT_SOURCE_DIR}/platform/profile/profile_text.cpp
                       ${PROJECT_SOURCE_DIR}/platform/profile/profile_overlay.cpp
                       ${PROJECT_SOURCE_DIR}/platform/win32/win32_profile.cpp)
target_link_libraries(quorls_profile PUBLIC quorls_win32_native)

file(GLOB core CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/core/*.cpp)
# Signals end runs on Linux displays; Windows ends a saver with its own messages.
list(FILTER core EXCLUDE REGEX "termination_pipe\\.cpp$")
quorls_windows_library(quorls_core ${core})
target_link_libraries(quorls_core PUBLIC quorls_graphics)

file(GLOB dialogs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/dialogs/*.cpp)
quorls_windows_library(quorls_dialogs ${dialogs})
target_link_libraries(quorls_dialogs PUBLIC quorls_core quorls_graphics quorls_profile quorls_win32_native)
# The help file is looked for beside the program only.
target_compile_definitions(quorls_dialogs PRIVATE QUORLS_DATA_FROM_PROGRAM="" QUORLS_DATA_DIR="" QUORLS_SOURCE_DATA_DIR="")

quorls_windows_library(quorls_win32 ${PROJECT_SOURCE_DIR}/platform/win32/win32_backend.cpp)
target_link_libraries(quorls_win32 PUBLIC quorls_core quorls_win32_native)

file(GLOB_RECURSE MODULE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/colony/*.cpp ${PROJECT_SOURCE_DIR}/settings/*.cpp ${PROJECT_SOURCE_DIR}/shell/*.cpp
  ${PROJECT_SOURCE_DIR}/password/*.cpp ${PROJECT_SOURCE_DIR}/resources/*.cpp)
quorls_windows_library(quorls_module ${MODULE_SOURCES})
target_link_libraries(quorls_module PUBLIC quorls_dialogs quorls_profile quorls_core)

# The icon, the version and the manifest as resources.
set(QUORLS_ICON_FILE ${generated}/quorls.ico)
set(QUORLS_MANIFEST_FILE ${generated}/quorls.manifest)
configure_file(${PROJECT_SOURCE_DIR}/host/windows/quorls.manifest ${generated}/quorls.manifest @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/host/windows/quorls.rc.in ${generated}/quorls.rc @ONLY)
set_source_files_properties(${generated}/quorls.rc PROPERTIES OBJECT_DEPENDS
                            "${generated}/quorls.ico;${generated}/quorls.manifest")

file(GLOB windows_host CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/windows/*.cpp)
list(FILTER windows_host EXCLUDE REGEX "windows_main\\.cpp$")
quorls_windows_library(quorls_windows_host ${windows_host} ${PROJECT_SOURCE_DIR}/host/host_options.cpp)
target_compile_definitions(quorls_windows_host PRIVATE QUORLS_VERSION="${PROJECT_VERSION}")
target_link_libraries(quorls_windows_host PUBLIC quorls_win32 quorls_module quorls_dialogs)

add_executable(quorls WIN32 ${PROJECT_SOURCE_DIR}/host/windows/windows_main.cpp ${generated}/quorls.rc)
target_compile_options(quorls PRIVATE ${QUORLS_WARNINGS})
target_link_libraries(quorls PRIVATE quorls_windows_host)
# One file that needs no DLL beyond Windows' own: the C++ runtime and the threads library linked in.
target_link_options(quorls PRIVATE -static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)
set_target_properties(quorls PROPERTIES OUTPUT_NAME quorls SUFFIX .scr RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Unit tests of the Windows-only libraries, run under Wine by the Wine tests, where Debian's googletest
# sources are installed.
set(QUORLS_GOOGLETEST_SOURCES /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources, built with this toolchain")
if(EXISTS ${QUORLS_GOOGLETEST_SOURCES}/CMakeLists.txt)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${QUORLS_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(quorls_windows_tests ${PROJECT_SOURCE_DIR}/tests/wine/windows/profile_on_windows_test.cpp)
  target_compile_options(quorls_windows_tests PRIVATE ${QUORLS_WARNINGS})
  target_link_libraries(quorls_windows_tests PRIVATE quorls_profile gtest gtest_main)
  target_link_options(quorls_windows_tests PRIVATE -static -static-libgcc -static-libstdc++)
  set_target_properties(quorls_windows_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# The help file beside the program, where it looks for it, as in the zip.
configure_file(${PROJECT_SOURCE_DIR}/data/control.hlp ${CMAKE_BINARY_DIR}/control.hlp COPYONLY)

# The Wine tests' stand-in for a settings page that lends the saver a window for its preview.
add_executable(quorls_preview_test WIN32 ${PROJECT_SOURCE_DIR}/tests/wine/windows/preview_test.cpp
               ${PROJECT_SOURCE_DIR}/tests/wine/windows/preview_run.cpp)
target_compile_options(quorls_preview_test PRIVATE ${QUORLS_WARNINGS})
target_link_libraries(quorls_preview_test PRIVATE quorls_windows_host gdi32 user32)
target_link_options(quorls_preview_test PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(quorls_preview_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The zip a Windows user unpacks: the saver, its help file, the README and the licences.
find_program(ZIP zip)
if(ZIP)
  set(package ${CMAKE_BINARY_DIR}/package)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/quorls-${PROJECT_VERSION}-windows-x64.zip
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${package}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quorls> ${package}/quorls.scr
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/control.hlp ${package}/control.hlp
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/README.md ${package}/README.md
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${package}/LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/FONTS-LICENSE ${package}/FONTS-LICENSE.txt
    COMMAND ${CMAKE_COMMAND} -E rm -f ${CMAKE_BINARY_DIR}/quorls-${PROJECT_VERSION}-windows-x64.zip
    COMMAND ${ZIP} -q -j -X ${CMAKE_BINARY_DIR}/quorls-${PROJECT_VERSION}-windows-x64.zip ${package}/quorls.scr
            ${package}/control.hlp ${package}/README.md ${package}/LICENSE.txt ${package}/FONTS-LICENSE.txt
    DEPENDS quorls ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/data/FONTS-LICENSE
            ${PROJECT_SOURCE_DIR}/data/control.hlp
    VERBATIM)
  add_custom_target(windows_zip DEPENDS ${CMAKE_BINARY_DIR}/quorls-${PROJECT_VERSION}-windows-x64.zip)
endif()

# The installer, where Debian's nsis is installed: the zip's files for the user who runs it, set as the
# user's screen saver.
find_program(MAKENSIS makensis)
if(ZIP AND MAKENSIS)
  set(installer ${CMAKE_BINARY_DIR}/quorls-${PROJECT_VERSION}-windows-x64-setup.exe)
  add_custom_command(OUTPUT ${installer}
    COMMAND ${MAKENSIS} -V2 -DSOURCE=${package} -DVERSION=${PROJECT_VERSION} -DOUTFILE=${installer}
            ${PROJECT_SOURCE_DIR}/host/windows/quorls.nsi
    DEPENDS ${CMAKE_BINARY_DIR}/quorls-${PROJECT_VERSION}-windows-x64.zip ${PROJECT_SOURCE_DIR}/host/windows/quorls.nsi
    VERBATIM)
  add_custom_target(windows_installer DEPENDS ${installer})
endif()
