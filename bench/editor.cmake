add_executable(bench_editor_open ${CMAKE_CURRENT_LIST_DIR}/editor_open.cpp)
target_link_libraries(bench_editor_open PRIVATE zunvar_core)
