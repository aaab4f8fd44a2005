# Compiles SOURCE with the include folders INCLUDES (separated by "|") and checks the outcome:
# without MISSING it must compile; with MISSING it must fail because that header is not found,
# and for no other reason. usage: cmake -DCOMPILER=... -DINCLUDES=... -DSOURCE=...
#                                       [-DMISSING=header] -P compile_include.cmake
string(REPLACE "|" ";" folders "${INCLUDES}")
list(TRANSFORM folders PREPEND "-I")
execute_process(COMMAND ${COMPILER} -std=c++20 -fsyntax-only ${folders} ${SOURCE}
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT DEFINED MISSING)
  if(failed)
    message(FATAL_ERROR "${SOURCE} does not compile with its library's include folders:\n${output}")
  endif()
  return()
endif()
if(NOT failed)
  message(FATAL_ERROR "${SOURCE} compiles: its library reaches ${MISSING}")
endif()
# GCC: "fatal error: runtime/eval.h: No such file or directory";
# clang: "fatal error: 'runtime/eval.h' file not found".
string(REPLACE "." "\\." pattern "${MISSING}")
if(NOT output MATCHES "fatal error: '?${pattern}'?:? (No such file or directory|file not found)")
  message(FATAL_ERROR "${SOURCE} fails, but not for want of ${MISSING}:\n${output}")
endif()
message(STATUS "refused as it should be: ${MISSING}")
