# The built-in PIN-pad prompt under a private Xvfb started by the test.
qel_add_gtest(core_spedlg_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/spedlg/SPEDlgDefaultTest.cpp
  LIBS qel_core_spedlg qel_test_xvfb LABELS display
  PROPERTIES ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/spedlg/SPEDlgDefault.lsan.supp")
