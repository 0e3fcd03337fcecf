# What the Linux and the Windows builds of the program share: the core's sources, the resources beside
# the binary and the plug-ins.

# Everything of the program except main and the plug-ins, so tests link the real code.
function(zunvar_core_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/shell/*.cpp ${PROJECT_SOURCE_DIR}/src/settings/*.cpp
    ${PROJECT_SOURCE_DIR}/src/editor/*.cpp ${PROJECT_SOURCE_DIR}/src/project/*.cpp
    ${PROJECT_SOURCE_DIR}/src/debugger/*.cpp ${PROJECT_SOURCE_DIR}/src/codeintel/*.cpp
    ${PROJECT_SOURCE_DIR}/src/plugins/host/*.cpp)
  list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/shell/main.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Program resources laid beside the binary, as an installed program has them.
function(zunvar_add_resources program)
  add_custom_target(zunvar_resources ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/plugins
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data ${CMAKE_BINARY_DIR}
    COMMENT "Laying out program resources")
  add_dependencies(${program} zunvar_resources)
endfunction()

# Plug-ins: one shared library per folder under src/plugins other than host and common, linked with the
# libraries given after the program.
function(zunvar_add_plugins program)
  file(GLOB common_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/plugins/common/*.cpp)
  file(GLOB dirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/src/plugins/*)
  foreach(dir ${dirs})
    get_filename_component(name ${dir} NAME)
    if(IS_DIRECTORY ${dir} AND NOT name STREQUAL "host" AND NOT name STREQUAL "common")
      file(GLOB psrc CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
      if(psrc)
        add_library(${name} MODULE ${psrc} ${common_sources})
        set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/plugins)
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(${name} PRIVATE ${ARGN})
        add_dependencies(${program} ${name})
      endif()
    endif()
  endforeach()
endfunction()
