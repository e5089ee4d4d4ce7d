# Test helpers shared by every folder.
include(GoogleTest)

# GoogleTest's headers, precompiled once for every test program.
# A program itself, so that the headers are compiled as for the test
# programs; those with C sources find a (small) C header precompiled too.
add_executable(qel_test_pch ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp ${CMAKE_CURRENT_LIST_DIR}/TestPch.c)
target_link_libraries(qel_test_pch PRIVATE GTest::gtest GTest::gmock)
# Every test program compiles with what the toolkits (Qt: -fPIC, wxWidgets:
# 64-bit file offsets and -pthread) bring to some of them, so that all can
# use the one precompiled header.
# The tests' own sources (not the code they test) are optimised less and
# carry line tables only: they take half the compile time, and a failing
# test's backtrace still names its lines.
function(qel_test_pch_settings target)
  target_compile_options(${target} PRIVATE -fPIC -pthread "$<$<CONFIG:RelWithDebInfo,Release>:-O1;-g1>")
  target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
endfunction()
qel_test_pch_settings(qel_test_pch)
target_precompile_headers(qel_test_pch PRIVATE
  "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
  "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>"
  "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")

# qel_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [PROPERTIES ...])
# One GoogleTest program; each of its tests becomes a CTest test.
function(qel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QEL_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  qel_test_pch_settings(${name})
  target_precompile_headers(${name} REUSE_FROM qel_test_pch)
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_PROPERTIES)
    list(APPEND props ${ARG_PROPERTIES})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# qel_add_fuzz_target(<name> SOURCE <file> LIBS <targets...> CORPUS <dir>)
# The source defines LLVMFuzzerTestOneInput. Always builds <name>_replay, which
# feeds every file of the corpus to it and runs as a CTest test; with QEL_FUZZ
# and clang it also builds the libFuzzer program <name>.
function(qel_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCE} ${CMAKE_SOURCE_DIR}/testing/fuzz/FuzzReplayMain.cpp)
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${ARG_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz)
  if(QEL_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QEL_FUZZ_TARGETS "${name}|${ARG_CORPUS}")
  endif()
endfunction()
