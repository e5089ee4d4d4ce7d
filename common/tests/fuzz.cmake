# libFuzzer target over the C helpers' parsers; its corpus replays in ctest.
qel_add_fuzz_target(common_helpers_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/HelpersFuzz.cpp
  LIBS qel_common
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/helpers_corpus)

# libFuzzer target over the certificate-extension decoders and printers.
qel_add_fuzz_target(common_x509ext_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/X509ExtFuzz.cpp
  LIBS qel_common
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/x509ext_corpus)

# libFuzzer target over time-stamp responses and their tokens.
qel_add_fuzz_target(common_tsresp_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/TsRespFuzz.cpp
  LIBS qel_common
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/tsresp_corpus)
