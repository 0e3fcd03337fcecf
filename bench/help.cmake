# CHM keyword index against chmlib's bare read; parameter tip lookups with a large header cache.
add_executable(bench_help ${CMAKE_CURRENT_LIST_DIR}/help_tips.cpp)
target_link_libraries(bench_help PRIVATE zunvar_core)
