# Without GTK 3, Scintilla, Lexilla and chmlib for Windows the program itself cannot be built, yet every
# source of zunvar.exe and of the plug-ins still has to compile for Windows: its _WIN32 branches are
# otherwise never seen by a compiler. win_source_check compiles them all with MinGW against this machine's
# GTK, GLib, Scintilla and chmlib headers. Those interfaces are the same on Windows except for GLib's and
# GDK's generated platform configuration, whose Windows forms lie in cmake/win_headers and are found first.
# Nothing is linked: a type error or a missing declaration in Windows-only code fails the build.

# The host's GTK include folders: pkg-config is pointed at the host's own .pc files for this one query.
set(saved_libdir "$ENV{PKG_CONFIG_LIBDIR}")
set(saved_sysroot "$ENV{PKG_CONFIG_SYSROOT_DIR}")
execute_process(COMMAND pkg-config --variable pc_path pkg-config OUTPUT_VARIABLE host_pc_path
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(rc EQUAL 0)
  set(ENV{PKG_CONFIG_LIBDIR} "${host_pc_path}")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  execute_process(COMMAND pkg-config --cflags-only-I gtk+-3.0 OUTPUT_VARIABLE gtk_cflags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${saved_libdir}")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${saved_sysroot}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "GTK 3 headers for the Windows source check not found: install the Debian package libgtk-3-dev")
endif()

# Only the libraries a Windows GTK has too: the Linux C library, its configuration headers and the
# Unix-only parts (gio-unix, D-Bus, libmount) stay out, so Windows code cannot lean on them unnoticed.
separate_arguments(gtk_cflags UNIX_COMMAND "${gtk_cflags}")
set(gtk_dirs)
foreach(flag ${gtk_cflags})
  string(REGEX REPLACE "^-I" "" dir "${flag}")
  if(dir MATCHES "/include/(gtk-3.0|pango-1.0|glib-2.0|harfbuzz|freetype2|libpng16|fribidi|cairo|pixman-1|gdk-pixbuf-2.0|atk-1.0)$")
    list(APPEND gtk_dirs ${dir})
  endif()
endforeach()

# chm_lib.h lies in /usr/include itself, which would bring the Linux C library headers along: it is
# copied into a folder of its own.
find_file(HOST_CHM_HEADER chm_lib.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(HOST_SCI_INCLUDE_DIR /usr/include/geany/scintilla)
if(NOT HOST_CHM_HEADER OR NOT EXISTS ${HOST_SCI_INCLUDE_DIR}/ScintillaWidget.h)
  message(FATAL_ERROR "chm_lib.h or the Scintilla headers for the Windows source check not found: install the "
                      "Debian packages libchm-dev and geany-common")
endif()
set(chm_dir ${CMAKE_BINARY_DIR}/win_check_include)
file(COPY ${HOST_CHM_HEADER} DESTINATION ${chm_dir})

function(zunvar_win_check_target name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} BEFORE PRIVATE ${PROJECT_SOURCE_DIR}/cmake/win_headers)
  target_include_directories(${name} SYSTEM PRIVATE ${gtk_dirs} ${HOST_SCI_INCLUDE_DIR} ${chm_dir})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE GTK)
  # The Windows layer's definitions (_WIN32_WINNT, NOGDI, NOMINMAX), as the real build has them.
  target_link_libraries(${name} PRIVATE zunvar_win32)
  # Compiled for the errors only: no optimisation, no debug information.
  target_compile_options(${name} PRIVATE -O0 -g0)
endfunction()

zunvar_core_sources(check_core)
file(GLOB check_glue CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/windows/glue_*.cpp)
zunvar_win_check_target(win_check_program ${check_core} ${check_glue})

file(GLOB check_plugins CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/plugins/common/*.cpp)
file(GLOB plugin_dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/plugins/*)
foreach(dir ${plugin_dirs})
  get_filename_component(plugin ${dir} NAME)
  if(IS_DIRECTORY ${dir} AND NOT plugin MATCHES "^(host|common)$")
    file(GLOB psrc CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND check_plugins ${psrc})
  endif()
endforeach()
zunvar_win_check_target(win_check_plugins ${check_plugins})

# What the compile cannot see: a routine declared for both builds but written only for Linux.
find_program(MINGW_NM ${MINGW_TRIPLE}-nm REQUIRED)
set(object_list ${CMAKE_BINARY_DIR}/win_check_objects.txt)
set(library_list ${CMAKE_BINARY_DIR}/win_check_libraries.txt)
file(GENERATE OUTPUT ${object_list} CONTENT "$<JOIN:$<TARGET_OBJECTS:win_check_program>,\n>\n")
file(GENERATE OUTPUT ${library_list} CONTENT "$<TARGET_FILE:zunvar_win32>\n$<TARGET_FILE:zunvar_win_portable>\n")
set(symbols_stamp ${CMAKE_BINARY_DIR}/win_check_symbols.stamp)
add_custom_command(OUTPUT ${symbols_stamp}
  COMMAND ${CMAKE_COMMAND} -DNM=${MINGW_NM} -DOBJECT_LIST=${object_list} -DLIBRARY_LIST=${library_list}
          -DSTAMP=${symbols_stamp} -P ${PROJECT_SOURCE_DIR}/cmake/win_check_symbols.cmake
  DEPENDS $<TARGET_OBJECTS:win_check_program> zunvar_win32 zunvar_win_portable
          ${PROJECT_SOURCE_DIR}/cmake/win_check_symbols.cmake
  COMMENT "Checking that the Windows build of the program defines every routine it uses")
add_custom_target(win_source_check ALL DEPENDS win_check_program win_check_plugins ${symbols_stamp})
