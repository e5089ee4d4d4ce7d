# Fuzz target of the QELSIG1 reader and the CA-list payload.
qel_add_fuzz_target(core_qelsig1_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/QelSig1FileFuzz.cpp
  LIBS qel_core CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/qelsig1_corpus)
