# The four card profiles through pcsc-lite: a private pcscd with simulated
# cards. Declared once the simulated card's folder has been read (it comes
# after core/), with the harness settings of that folder.
if(EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  add_executable(core_pcscd_profile_tests ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardPcscd.cpp)
  target_link_libraries(core_pcscd_profile_tests PRIVATE qel_core GTest::gtest GTest::gtest_main Threads::Threads)

  function(core_add_pcscd_profile_tests)
    set(cardsim_dir ${CMAKE_SOURCE_DIR}/testing/cardsim)
    foreach(v CARDSIM_HARNESS CARDSIM_IMAGE_DIR CARDSIM_TEST_ENV)
      get_directory_property(${v} DIRECTORY ${cardsim_dir} DEFINITION ${v})
    endforeach()
    if(NOT COMMAND qel_add_pcscd_test OR NOT CARDSIM_HARNESS)
      return()
    endif()
    qel_add_pcscd_test(NAME core_pcscd_card_profiles
      READERS "Cardsim Profile Reader A" "Cardsim Profile Reader B" "Cardsim Profile Reader C"
              "Cardsim Profile Reader D"
      IMAGES ${CARDSIM_IMAGE_DIR}/3.0-in-use.json ${CARDSIM_IMAGE_DIR}/3.5-in-use.json
             ${CARDSIM_IMAGE_DIR}/3.5esign-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json
      COMMAND $<TARGET_FILE:core_pcscd_profile_tests>)
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL core_add_pcscd_profile_tests)
endif()
