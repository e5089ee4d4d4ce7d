# Outside bytes as QELSIG1 signed files and QELCMF packages.
qel_add_fuzz_target(core_signed_packages_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/SignedPackagesFuzz.cpp
  LIBS qel_core CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/signed_corpus)
