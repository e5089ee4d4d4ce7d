# The library against our PKCS#11 module on simulated cards behind a
# private pcscd: a Starcos 3.7 card in a plain reader, one in a PIN-pad
# reader (the core treats the ACS APG8201-B2 as one), an empty reader, and
# a Starcos 3.7 card whose PIN is blocked.
file(GLOB _certmgr_pcscd_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Pcscd.cpp)
add_executable(certmgr_pcscd_tests ${_certmgr_pcscd_sources})
target_link_libraries(certmgr_pcscd_tests PRIVATE qel_certmgr_ext qel_certmgr qel_test_softhsm GTest::gtest GTest::gtest_main
  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(certmgr_pcscd_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/pkcs11/tests ${CMAKE_SOURCE_DIR}/pkcs11/include ${QEL_P11KIT_INCLUDE_DIR})
target_compile_definitions(certmgr_pcscd_tests PRIVATE QEL_PKCS11_MODULE="$<TARGET_FILE:qel_pkcs11>")
add_dependencies(certmgr_pcscd_tests qel_pkcs11)

include(${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
qel_add_pcscd_test(NAME certmgr_tarnel_pcscd
  READERS "Cardsim Certmgr Reader" "ACS APG8201-B2" "Cardsim Certmgr Empty" "Cardsim Certmgr Blocked"
  IMAGES ${CARDSIM_IMAGE_DIR}/3.7-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json - ${CARDSIM_IMAGE_DIR}/3.7-pin-blocked.json
  TIMEOUT 60
  COMMAND $<TARGET_FILE:certmgr_pcscd_tests>)
set_property(TEST certmgr_tarnel_pcscd APPEND PROPERTY ENVIRONMENT
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/pkcs11/tests/lsan.supp")
if(QEL_SANITIZE)
  # pkcs11-tool loads the instrumented module only with the sanitizers'
  # runtime loaded first.
  set(_certmgr_preload "")
  foreach(runtime IN ITEMS asan ubsan)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
      OUTPUT_VARIABLE _certmgr_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND _certmgr_preload ":${_certmgr_runtime}")
  endforeach()
  string(SUBSTRING "${_certmgr_preload}" 1 -1 _certmgr_preload)
  set_property(TEST certmgr_tarnel_pcscd APPEND PROPERTY ENVIRONMENT "PKCS11_TEST_PRELOAD=${_certmgr_preload}")
endif()
