add_executable(bench_diff ${CMAKE_CURRENT_LIST_DIR}/diff_compare.cpp)
target_link_libraries(bench_diff PRIVATE zunvar_core)
