# zunvar.exe, its GTK glue and the plug-ins, where GTK 3, Scintilla, Lexilla and chmlib for Windows are
# found: GTK through pkg-config in the MinGW sysroot, the others in its include and lib folders. Elsewhere
# the cache variables name them: ZUNVAR_WIN_DEPS_PREFIX a folder holding all four (include, lib,
# lib/pkgconfig, as an unpacked MinGW package tree has them), or WIN_SCI_INCLUDE_DIR, WIN_LEXILLA_INCLUDE_DIR,
# WIN_SCINTILLA_LIBRARY, WIN_LEXILLA_LIBRARY, WIN_CHM_INCLUDE_DIR and WIN_CHM_LIBRARY one by one.
set(ZUNVAR_WIN_DEPS_PREFIX "" CACHE PATH "Folder holding GTK 3, Scintilla, Lexilla and chmlib for Windows")
if(ZUNVAR_WIN_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZUNVAR_WIN_DEPS_PREFIX})
  # The .pc files there name the prefix they were built for: pkg-config moves it to where they lie.
  set(ENV{PKG_CONFIG_LIBDIR} ${ZUNVAR_WIN_DEPS_PREFIX}/lib/pkgconfig:${ZUNVAR_WIN_DEPS_PREFIX}/share/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(PKG_CONFIG_ARGN --define-prefix)
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(WIN_GTK3 QUIET IMPORTED_TARGET gtk+-3.0)
endif()
find_path(WIN_SCI_INCLUDE_DIR ScintillaWidget.h PATH_SUFFIXES scintilla)
find_path(WIN_LEXILLA_INCLUDE_DIR SciLexer.h PATH_SUFFIXES lexilla scintilla)
find_library(WIN_SCINTILLA_LIBRARY NAMES scintilla)
find_library(WIN_LEXILLA_LIBRARY NAMES lexilla)
find_path(WIN_CHM_INCLUDE_DIR chm_lib.h)
find_library(WIN_CHM_LIBRARY NAMES chm chmlib)

set(missing)
if(NOT WIN_GTK3_FOUND)
  list(APPEND missing "GTK 3")
endif()
if(NOT WIN_SCI_INCLUDE_DIR OR NOT WIN_SCINTILLA_LIBRARY)
  list(APPEND missing Scintilla)
endif()
if(NOT WIN_LEXILLA_INCLUDE_DIR OR NOT WIN_LEXILLA_LIBRARY)
  list(APPEND missing Lexilla)
endif()
if(NOT WIN_CHM_INCLUDE_DIR OR NOT WIN_CHM_LIBRARY)
  list(APPEND missing chmlib)
endif()
if(missing)
  list(JOIN missing ", " missing_text)
  message(NOTICE "Not found for Windows: ${missing_text}. zunvar.exe is skipped; building the Windows layer, its "
                 "tests and the compile check of the program's Windows sources")
  include(${PROJECT_SOURCE_DIR}/cmake/zunvar_win_check.cmake)
  return()
endif()
message(STATUS "GTK 3, Scintilla, Lexilla and chmlib for Windows found: building zunvar.exe")

# The owners' modules and the GTK glue in one library: each calls into the other.
zunvar_core_sources(core_sources)
file(GLOB glue_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/platform/windows/glue_*.cpp)
list(REMOVE_ITEM glue_sources ${PROJECT_SOURCE_DIR}/src/platform/windows/glue_main.cpp)
add_library(zunvar_core STATIC ${core_sources} ${glue_sources})
target_include_directories(zunvar_core PUBLIC ${PROJECT_SOURCE_DIR}/src ${WIN_SCI_INCLUDE_DIR} ${WIN_LEXILLA_INCLUDE_DIR}
                           ${WIN_CHM_INCLUDE_DIR})
target_compile_definitions(zunvar_core PUBLIC GTK)
find_package(Threads REQUIRED)
target_link_libraries(zunvar_core PUBLIC zunvar_win32 PkgConfig::WIN_GTK3 ${WIN_SCINTILLA_LIBRARY} ${WIN_LEXILLA_LIBRARY}
                      ${WIN_CHM_LIBRARY} Threads::Threads)

# The GUI subsystem: no console window opens with the program.
add_executable(zunvar WIN32 ${PROJECT_SOURCE_DIR}/src/platform/windows/glue_main.cpp)
target_link_libraries(zunvar PRIVATE zunvar_core)
zunvar_add_resources(zunvar)
zunvar_add_plugins(zunvar PkgConfig::WIN_GTK3 zunvar_win32)
