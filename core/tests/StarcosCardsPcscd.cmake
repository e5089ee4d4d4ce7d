# The four card profiles through pcsc-lite: a private pcscd with simulated cards.
if(EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  include(${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  add_executable(core_pcscd_profile_tests ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardPcscd.cpp)
  target_link_libraries(core_pcscd_profile_tests PRIVATE qel_core GTest::gtest GTest::gtest_main Threads::Threads)
  qel_add_pcscd_test(NAME core_pcscd_card_profiles
    READERS "Cardsim Profile Reader A" "Cardsim Profile Reader B" "Cardsim Profile Reader C"
            "Cardsim Profile Reader D"
    IMAGES ${CARDSIM_IMAGE_DIR}/3.0-in-use.json ${CARDSIM_IMAGE_DIR}/3.5-in-use.json
           ${CARDSIM_IMAGE_DIR}/3.5esign-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json
    COMMAND $<TARGET_FILE:core_pcscd_profile_tests>)
endif()
