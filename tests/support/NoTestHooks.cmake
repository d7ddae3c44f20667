# Fails when the shipped module carries a test hook: tests reach their seams through
# the libraries' test variants, so no symbol of the `testing` namespace, no test access
# struct and no *ForTest member may be in it. Run as a test:
#   cmake -DNM=nm -DMODULE=Ulvanto.so -P NoTestHooks.cmake
execute_process(COMMAND "${NM}" -C "${MODULE}" OUTPUT_VARIABLE symbols ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${MODULE}: ${err}")
endif()
string(REGEX MATCHALL "[^\n]*([^A-Za-z0-9_]testing::|TestAccess|ForTest)[^\n]*" hooks "${symbols}")
if(hooks)
  list(JOIN hooks "\n" text)
  message(FATAL_ERROR "${MODULE} carries test hooks:\n${text}")
endif()
message(STATUS "${MODULE}: no test hooks")
