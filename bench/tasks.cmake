# The task list's comment scanner and the header generator over generated FreeBASIC source.
add_executable(bench_tasks ${CMAKE_CURRENT_LIST_DIR}/tasks_scan.cpp
  ${CMAKE_SOURCE_DIR}/src/plugins/tasks_addon/todo_scan.cpp
  ${CMAKE_SOURCE_DIR}/src/plugins/declsplit_addon/header_split.cpp ${CMAKE_SOURCE_DIR}/src/plugins/common/plugin_common.cpp)
target_include_directories(bench_tasks PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(bench_tasks PRIVATE PkgConfig::GTK3)
