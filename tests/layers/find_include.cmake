# Says "found" when HEADER can be opened with the include roots FLAGS, "not
# found" when it cannot. Only the include itself is looked up (-MG: the
# header's own includes may be missing), so the answer does not
# depend on Qt or on the header compiling alone.
# One probe file per test: the tests run side by side, and several look up the
# same header from different layers.
set(source ${CMAKE_CURRENT_BINARY_DIR}/layer_probe_${NAME}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
execute_process(COMMAND ${COMPILER} -std=c++20 -M -MG ${FLAGS} ${source}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 AND out MATCHES "include_roots")
  message("found: ${HEADER}")
else()
  message("not found: ${HEADER} ${err}")
endif()
