# Start-up of the real program to its window, beside Geany and SciTE where they are installed.
add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
target_link_libraries(bench_startup PRIVATE PkgConfig::GTK3 PkgConfig::X11)
target_compile_definitions(bench_startup PRIVATE ZUNVAR_BINARY="$<TARGET_FILE:zunvar>")
add_dependencies(bench_startup zunvar)
