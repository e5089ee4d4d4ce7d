# The four card profiles against simulated cards in this process.
if(TARGET qel_cardsim OR EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CMakeLists.txt)
  # Every StarcosCard*.cpp here is a part of it, except the pcscd program.
  file(GLOB profile_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCard*.cpp)
  list(REMOVE_ITEM profile_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardPcscd.cpp)
  qel_add_gtest(core_profile_tests
    SOURCES ${profile_test_sources}
    LIBS qel_core_starcos qel_core qel_cardsim qel_test_openssl qel_test_readers
    PROPERTIES ${QEL_TEST_IMAGE_CACHE_PROPERTIES})
  qel_add_fixture(qel_test_images TEST core_test_images_cleared DIR ${QEL_TEST_IMAGE_CACHE}
    INPUTS $<TARGET_FILE:qel_cardsim> COMMAND true)
endif()
