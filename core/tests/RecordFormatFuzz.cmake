# The record parsers of the card profiles read what the card holds.
qel_add_fuzz_target(record_format_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/RecordFormatFuzz.cpp
  LIBS qel_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/records)
