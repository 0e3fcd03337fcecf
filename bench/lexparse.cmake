# Lexer and parser throughput.
foreach(name lexparse_lex lexparse_parse)
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE zunvar_core benchmark::benchmark)
  target_compile_definitions(bench_${name} PRIVATE ZUNVAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endforeach()
