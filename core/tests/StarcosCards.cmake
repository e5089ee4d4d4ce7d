# The four card profiles against simulated cards in this process.
if(TARGET qel_cardsim OR EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CMakeLists.txt)
  # Every StarcosCard*.cpp here is a part of it, except the pcscd program.
  file(GLOB profile_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCard*.cpp)
  list(REMOVE_ITEM profile_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardPcscd.cpp)
  qel_add_gtest(core_profile_tests
    SOURCES ${profile_test_sources}
    LIBS qel_core_starcos qel_core qel_cardsim qel_test_openssl qel_test_readers
    PROPERTIES ${QEL_TEST_IMAGE_CACHE_PROPERTIES})
  add_test(NAME core_test_images_cleared COMMAND ${QEL_FIXTURE_ONCE} ${QEL_TEST_IMAGE_CACHE}
    $<TARGET_FILE:qel_cardsim> -- true)
  set_tests_properties(core_test_images_cleared PROPERTIES FIXTURES_SETUP qel_test_images SKIP_RETURN_CODE 77)
endif()
