# cmake -DNM=<nm> -DOBJECT_LIST=<file> -DLIBRARY_LIST=<file> -DSTAMP=<file> -P win_check_symbols.cmake
# (the two lists: one path a line)
# Every routine and global of the program's own (SUB, FN, CB and G_ names) that the Windows objects use
# must be defined by one of them or by the Windows layer's libraries: a Windows form that was declared
# but never written would otherwise only show when zunvar.exe is linked, which needs Windows GTK.
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${OBJECT_LIST} objects)
file(STRINGS ${LIBRARY_LIST} libraries)
set(pattern "^(SUB|FN|CB|G_)[A-Z0-9_]")

function(program_symbols out)
  execute_process(COMMAND ${NM} --format=just-symbols --demangle ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed: ${err}")
  endif()
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  list(FILTER lines INCLUDE REGEX "${pattern}")
  list(REMOVE_DUPLICATES lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

program_symbols(used --undefined-only ${objects})
program_symbols(defined --defined-only ${objects} ${libraries})
list(REMOVE_ITEM used ${defined})
if(used)
  list(SORT used)
  list(JOIN used "\n  " missing)
  message(FATAL_ERROR "Used by the Windows build of the program but defined nowhere in it:\n  ${missing}")
endif()
file(TOUCH ${STAMP})
