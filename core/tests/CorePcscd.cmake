# The card core against simulated cards behind a private pcscd. The tests
# are declared once the simulated card's folder has been read (it comes
# after core/), with the harness settings of that folder:
#   core_pcscd_tests           secure messaging through the PIN-pad readers
#   core_pcscd_profile_tests   the four card profiles through pcsc-lite
#   core_pcscd_removal_tests   cards pulled while the 3.0 and 3.7 profiles
#                              read them and log in; the program puts the
#                              cards in itself, one per case
if(EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  add_executable(core_pcscd_tests ${CMAKE_CURRENT_SOURCE_DIR}/PcscdSecureMessaging.cpp)
  target_link_libraries(core_pcscd_tests PRIVATE qel_core_starcos qel_core qel_test_openssl GTest::gtest GTest::gtest_main Threads::Threads)
  add_executable(core_pcscd_profile_tests ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardPcscd.cpp)
  target_link_libraries(core_pcscd_profile_tests PRIVATE qel_core_starcos qel_core qel_test_openssl GTest::gtest GTest::gtest_main Threads::Threads)
  add_executable(core_pcscd_removal_tests ${CMAKE_CURRENT_SOURCE_DIR}/PcscdCardRemoval.cpp)
  target_link_libraries(core_pcscd_removal_tests PRIVATE qel_core_starcos qel_core qel_test_openssl qel_test_readers GTest::gtest GTest::gtest_main
    Threads::Threads)

  function(core_add_pcscd_tests)
    set(cardsim_dir ${CMAKE_SOURCE_DIR}/testing/cardsim)
    foreach(v CARDSIM_HARNESS CARDSIM_IMAGE_DIR CARDSIM_TEST_ENV)
      get_directory_property(${v} DIRECTORY ${cardsim_dir} DEFINITION ${v})
    endforeach()
    if(NOT COMMAND qel_add_pcscd_test OR NOT CARDSIM_HARNESS)
      return()
    endif()
    qel_add_pcscd_test(NAME core_pcscd_secure_messaging
      READERS "SCM Microsystems SPRx32" "Gemalto IDBridge CT7xx" "ACS APG8201-B2"
              "INGENICO iHC Smart Card Terminal 0" "ORGA - MCT"
              "INGENICO iHC Smart Card Terminal 1" "Cherry SmartTerminal"
      IMAGES ${CARDSIM_IMAGE_DIR}/3.5esign-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json
             ${CARDSIM_IMAGE_DIR}/3.7-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json - - -
      CARDSIM_ARGS 3 --fault badmac=1 4 --fault challenge=8
      COMMAND $<TARGET_FILE:core_pcscd_tests>)
    qel_add_pcscd_test(NAME core_pcscd_card_profiles
      READERS "Cardsim Profile Reader A" "Cardsim Profile Reader B" "Cardsim Profile Reader C"
              "Cardsim Profile Reader D"
      IMAGES ${CARDSIM_IMAGE_DIR}/3.0-in-use.json ${CARDSIM_IMAGE_DIR}/3.5-in-use.json
             ${CARDSIM_IMAGE_DIR}/3.5esign-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json
      COMMAND $<TARGET_FILE:core_pcscd_profile_tests>)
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
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL core_add_pcscd_tests)
endif()
