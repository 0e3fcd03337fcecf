add_executable(intel_bench ${CMAKE_CURRENT_SOURCE_DIR}/intel_completion.cpp)
target_link_libraries(intel_bench PRIVATE zunvar_core benchmark::benchmark)
