# libFuzzer target over attribute decoding and the text conversions; its
# corpus replays in ctest.
qel_add_fuzz_target(certmgr_attribute_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/AttributeFuzz.cpp
  LIBS qel_certmgr_parsers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/attribute_corpus)

# libFuzzer target over the certificate parser and the certificate helpers.
qel_add_fuzz_target(certmgr_parser_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ParserFuzz.cpp
  LIBS qel_certmgr_parsers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/parser_corpus)

# libFuzzer target over the texts the maker's card supplies: container
# creation times and stored certificate requests.
qel_add_fuzz_target(certmgr_card_text_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CardTextFuzz.cpp
  LIBS qel_certmgr_parsers
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/card_text_corpus)

# libFuzzer target over the lookup service's answers and the XPath
# selection with its default-namespace rewrite.
qel_add_fuzz_target(certmgr_lookup_answer_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/LookupAnswerFuzz.cpp
  LIBS qel_certmgr_lookup_answer
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/lookup_answer_corpus)
