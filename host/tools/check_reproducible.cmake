# Builds the same small client folder twice, its files created in opposite
# orders (so a directory listing may come back in a different order), runs
# embed_assets on each and fails unless the two sources are byte-identical.
# Arguments: -DEMBED_ASSETS=<tool> -DWORK_DIR=<scratch folder>.
file(REMOVE_RECURSE "${WORK_DIR}")

set(names index.html about.html "assets/space name.txt" assets/nested/icon.svg assets/style.css)
foreach(i RANGE 1 40)
  list(APPEND names "assets/chunk-${i}.js")
endforeach()
set(reversed ${names})
list(REVERSE reversed)

foreach(run forward backward)
  if(run STREQUAL "forward")
    set(order ${names})
  else()
    set(order ${reversed})
  endif()
  foreach(name IN LISTS order)
    string(REPEAT "content of ${name}; " 50 content)
    file(WRITE "${WORK_DIR}/${run}/dist/${name}" "${content}")
  endforeach()
  execute_process(
    COMMAND "${EMBED_ASSETS}" --dist "${WORK_DIR}/${run}/dist" --out "${WORK_DIR}/${run}.cpp"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "embed_assets failed (${status})")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK_DIR}/forward.cpp" "${WORK_DIR}/backward.cpp"
  RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "embed_assets gave different output for the same files: "
    "compare ${WORK_DIR}/forward.cpp with ${WORK_DIR}/backward.cpp")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
