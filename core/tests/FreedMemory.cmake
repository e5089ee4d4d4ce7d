# Secrets in freed memory: a program of its own, because the watcher
# replaces the global operator delete to inspect the blocks given back.
qel_add_gtest(core_freed_memory_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/wipe/FreedMemoryTest.cpp
  LIBS qel_core qel_test_openssl qel_test_freed_memory)
