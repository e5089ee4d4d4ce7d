# libFuzzer target over the C helpers' parsers; its corpus replays in ctest.
qel_add_fuzz_target(common_helpers_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/HelpersFuzz.cpp
  LIBS qel_common
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/helpers_corpus)
