# The secure-messaging answer parser reads what the card sends.
qel_add_fuzz_target(sm_answer_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/SecureMessagingAnswerFuzz.cpp
  LIBS qel_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/sm_answer)
