# Resident memory of the real program against a bare Scintilla window and SciTE, with and without a large
# file, and the CPU each spends per typed key with the file open.
add_executable(bench_memory_rss_peer ${CMAKE_CURRENT_LIST_DIR}/memory_rss_peer.cpp)
target_link_libraries(bench_memory_rss_peer PRIVATE PkgConfig::GTK3 sci_libs)
add_executable(bench_memory_rss ${CMAKE_CURRENT_LIST_DIR}/memory_rss.cpp)
target_link_libraries(bench_memory_rss PRIVATE zunvar_core PkgConfig::X11 ${CMAKE_DL_LIBS})
target_compile_definitions(bench_memory_rss PRIVATE ZUNVAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  ZUNVAR_BINARY="$<TARGET_FILE:zunvar>" BARE_PEER_BINARY="$<TARGET_FILE:bench_memory_rss_peer>")
add_dependencies(bench_memory_rss zunvar bench_memory_rss_peer)
