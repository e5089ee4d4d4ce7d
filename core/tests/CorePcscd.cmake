# The card core against simulated cards behind a private pcscd. The test is
# declared once the simulated card's folder has been read (it comes after
# core/), with the harness settings of that folder.
if(EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  add_executable(core_pcscd_tests ${CMAKE_CURRENT_SOURCE_DIR}/PcscdSecureMessaging.cpp)
  target_link_libraries(core_pcscd_tests PRIVATE qel_core GTest::gtest GTest::gtest_main Threads::Threads)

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
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL core_add_pcscd_tests)
endif()
