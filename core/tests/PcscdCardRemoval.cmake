# Cards pulled while the 3.0 and 3.7 profiles read them and log in, through
# a private pcscd; the program puts the cards in itself, one per case.
if(EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  add_executable(core_pcscd_removal_tests ${CMAKE_CURRENT_SOURCE_DIR}/PcscdCardRemoval.cpp)
  target_link_libraries(core_pcscd_removal_tests PRIVATE qel_core qel_test_readers GTest::gtest GTest::gtest_main
    Threads::Threads)

  function(core_add_pcscd_removal_tests)
    set(cardsim_dir ${CMAKE_SOURCE_DIR}/testing/cardsim)
    foreach(v CARDSIM_HARNESS CARDSIM_IMAGE_DIR CARDSIM_TEST_ENV)
      get_directory_property(${v} DIRECTORY ${cardsim_dir} DEFINITION ${v})
    endforeach()
    if(NOT COMMAND qel_add_pcscd_test OR NOT CARDSIM_HARNESS)
      return()
    endif()
    # Nine slots per profile: one for the run without a fault, eight for
    # the cases (see the program).
    foreach(profile Starcos30 Starcos37)
      qel_add_pcscd_test(NAME core_pcscd_card_removal_${profile}
        READERS "Removal ${profile} A" "Removal ${profile} B" "Removal ${profile} C" "Removal ${profile} D"
                "Removal ${profile} E"
        IMAGES - - - - -
        COMMAND $<TARGET_FILE:core_pcscd_removal_tests> --gtest_filter=*/${profile})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL core_add_pcscd_removal_tests)
endif()
