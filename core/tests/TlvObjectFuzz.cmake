# The card-answer parsers under libFuzzer; the seeds are real TLV answers.
qel_add_fuzz_target(core_tlv_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/TlvObjectFuzz.cpp
  LIBS qel_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/tlv)
