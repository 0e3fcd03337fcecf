add_executable(bench_ui_stall ${CMAKE_CURRENT_LIST_DIR}/ui_stall.cpp)
target_link_libraries(bench_ui_stall PRIVATE zunvar_core)
target_compile_definitions(bench_ui_stall PRIVATE ZUNVAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
