# The library against our PKCS#11 module on simulated cards behind a
# private pcscd: a Starcos 3.7 card in a plain reader, one in a PIN-pad
# reader (the core treats the ACS APG8201-B2 as one), an empty reader, and
# a Starcos 3.7 card whose PIN is blocked.
file(GLOB _certmgr_pcscd_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Pcscd.cpp)
add_executable(certmgr_pcscd_tests ${_certmgr_pcscd_sources} ${CMAKE_CURRENT_SOURCE_DIR}/SoftHsmTokens.cpp)
target_link_libraries(certmgr_pcscd_tests PRIVATE qel_certmgr_ext qel_certmgr qel_test_softhsm GTest::gtest GTest::gtest_main
  Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(certmgr_pcscd_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/core/tests
  ${CMAKE_SOURCE_DIR}/pkcs11/tests ${CMAKE_SOURCE_DIR}/pkcs11/include ${QEL_P11KIT_INCLUDE_DIR})
target_compile_definitions(certmgr_pcscd_tests PRIVATE QEL_PKCS11_MODULE="$<TARGET_FILE:qel_pkcs11>")
add_dependencies(certmgr_pcscd_tests qel_pkcs11)

include(${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
# One private pcscd with its cards per group of tests, so that the groups
# run side by side and each stays well inside its time.
set(_certmgr_pcscd_groups
  "certmgr_tarnel_pcscd|TarnelModulePcscd.*"
  "certmgr_tarnel_pin_pcscd|TarnelPinPcscd.*"
  "certmgr_tarnel_data_pcscd|TarnelDataPcscd.*"
  "certmgr_tarnel_containers_pcscd|TarnelContainersPcscd.*:ContainerCreationTime.*")
foreach(group IN LISTS _certmgr_pcscd_groups)
  string(REPLACE "|" ";" group "${group}")
  list(GET group 0 _certmgr_name)
  list(GET group 1 _certmgr_filter)
  qel_add_pcscd_test(NAME ${_certmgr_name}
    READERS "Cardsim Certmgr Reader" "ACS APG8201-B2" "Cardsim Certmgr Empty" "Cardsim Certmgr Blocked"
    IMAGES ${CARDSIM_IMAGE_DIR}/3.7-in-use.json ${CARDSIM_IMAGE_DIR}/3.7-in-use.json - ${CARDSIM_IMAGE_DIR}/3.7-pin-blocked.json
    TIMEOUT 240
    COMMAND $<TARGET_FILE:certmgr_pcscd_tests> --gtest_filter=${_certmgr_filter})
  qel_pkcs11_peer_test_environment(${_certmgr_name})
endforeach()
