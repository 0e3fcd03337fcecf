# Header cache: cold index, warm start, and key latency while indexing.
add_executable(bench_index_cache ${CMAKE_CURRENT_LIST_DIR}/index_cache.cpp)
target_link_libraries(bench_index_cache PRIVATE zunvar_core)
target_compile_definitions(bench_index_cache PRIVATE ZUNVAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
