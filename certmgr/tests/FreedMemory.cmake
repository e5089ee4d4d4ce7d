# Secrets in freed memory: a program of its own, because the watcher
# replaces the global operator delete.
qel_add_gtest(certmgr_freed_memory_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/wipe/PinFreedMemoryTest.cpp
  LIBS qel_certmgr qel_test_freed_memory)
target_include_directories(certmgr_freed_memory_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(certmgr_freed_memory_tests PRIVATE QEL_FAKE_NOVENDOR="$<TARGET_FILE:certmgr_fake_novendor>")
add_dependencies(certmgr_freed_memory_tests certmgr_fake_novendor)
