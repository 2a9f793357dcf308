# Runs embed_assets twice on the same folder and fails unless both outputs are
# byte-identical. Arguments: -DEMBED_ASSETS=<tool> -DDIST=<folder> -DWORK_DIR=<scratch>.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
foreach(run first second)
  execute_process(
    COMMAND "${EMBED_ASSETS}" --dist "${DIST}" --out "${WORK_DIR}/${run}.cpp"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "embed_assets failed (${status}) on ${DIST}")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/first.cpp" "${WORK_DIR}/second.cpp"
  RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "embed_assets gave different output for the same input")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
