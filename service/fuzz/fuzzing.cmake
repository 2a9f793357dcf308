# Fuzz harnesses: each is a source defining LLVMFuzzerTestOneInput, with its seed
# inputs in corpus/<name>/ and every input that once crashed it in regressions/<name>/
# next to the CMakeLists.txt that declares it.
#
# With ZELTA_FUZZ (clang only) a harness becomes the libFuzzer program
# <build>/fuzz/<program>/<name>, instrumented with ASan and UBSan, which
# `./zelta fuzz` runs. Otherwise it is linked with replay_main.cpp into
# fuzz_replay_<name>, a CTest test that runs it once over each of those files.
option(ZELTA_FUZZ "Build the libFuzzer harnesses (needs clang) instead of their corpus replays" OFF)

set(ZELTA_FUZZ_SUPPORT_DIR "${CMAKE_CURRENT_LIST_DIR}")
# UBSan findings stop the run like ASan's, so that libFuzzer records them as crashes.
set(ZELTA_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)

if(ZELTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZELTA_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(NOT TARGET zelta_fuzzers)
    add_custom_target(zelta_fuzzers)
  endif()
else()
  # Every replay, for builds that make only the test programs (the sanitizer build).
  if(NOT TARGET zelta_fuzz_replays)
    add_custom_target(zelta_fuzz_replays)
  endif()
endif()

# Instruments a library the harnesses link, so that libFuzzer sees its branches and
# the sanitizers its memory.
function(zelta_fuzz_instrument library)
  if(ZELTA_FUZZ)
    target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link ${ZELTA_FUZZ_SANITIZERS}
                                              -fno-omit-frame-pointer)
  endif()
endfunction()

# zelta_fuzz_harness(<program> <name> SOURCES <files...> LIBRARIES <targets...>
#                    [INCLUDES <folders...>] [DEFINITIONS <definitions...>])
function(zelta_fuzz_harness program name)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "SOURCES;LIBRARIES;INCLUDES;DEFINITIONS")
  set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name}")
  set(regressions "${CMAKE_CURRENT_SOURCE_DIR}/regressions/${name}")
  if(ZELTA_FUZZ)
    set(target "fuzz_${program}_${name}")
    add_executable(${target} ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${ZELTA_FUZZ_SANITIZERS}
                                             -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer ${ZELTA_FUZZ_SANITIZERS})
    set_target_properties(${target} PROPERTIES
      OUTPUT_NAME "${name}"
      RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzz/${program}")
    add_dependencies(zelta_fuzzers ${target})
  else()
    set(target "fuzz_replay_${name}")
    add_executable(${target} ${ARG_SOURCES} "${ZELTA_FUZZ_SUPPORT_DIR}/replay_main.cpp")
    add_test(NAME ${target} COMMAND ${target} "${corpus}" "${regressions}")
    # Counted with the unit tests wherever they run (plain and sanitizer builds).
    set_tests_properties(${target} PROPERTIES LABELS "unit;fuzz")
    add_dependencies(zelta_fuzz_replays ${target})
  endif()
  target_include_directories(${target} PRIVATE "${ZELTA_FUZZ_SUPPORT_DIR}" ${ARG_INCLUDES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
endfunction()
