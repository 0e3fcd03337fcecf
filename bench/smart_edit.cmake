add_executable(bench_smart_edit ${CMAKE_CURRENT_LIST_DIR}/smart_edit.cpp)
target_link_libraries(bench_smart_edit PRIVATE zunvar_core)
