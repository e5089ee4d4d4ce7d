# The library against our PKCS#11 module on simulated cards behind a
# private pcscd: a Starcos 3.7 card in a plain reader, one in a PIN-pad
# reader (the core treats the ACS APG8201-B2 as one), and an empty reader.
add_executable(certmgr_pcscd_tests ${CMAKE_CURRENT_SOURCE_DIR}/TarnelModulePcscd.cpp)
target_link_libraries(certmgr_pcscd_tests PRIVATE qel_certmgr_ext qel_certmgr qel_test_softhsm GTest::gtest GTest::gtest_main
  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(certmgr_pcscd_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_SOURCE_DIR}/pkcs11/tests ${CMAKE_SOURCE_DIR}/pkcs11/include ${QEL_P11KIT_INCLUDE_DIR})
target_compile_definitions(certmgr_pcscd_tests PRIVATE QEL_PKCS11_MODULE="$<TARGET_FILE:qel_pkcs11>")
add_dependencies(certmgr_pcscd_tests qel_pkcs11)

include(${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
qel_add_pcscd_test(NAME certmgr_tarnel_pcscd
  READERS "Cardsim Certmgr Reader" "ACS APG8201-B2" "Cardsim Certmgr Empty"
  IMAGES ${CARDSIM_IMAGE_DIR}/3.7-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json -
  TIMEOUT 60
  COMMAND $<TARGET_FILE:certmgr_pcscd_tests>)
qel_pkcs11_peer_test_environment(certmgr_tarnel_pcscd)
