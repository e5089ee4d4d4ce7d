# Acceptance tests of the PC/SC wrapper, the connection manager and the
# reader watcher behind a private pcscd with the simulated card (the
# harness and the card images of testing/cardsim).
add_executable(core-pcsc-probe ${CMAKE_CURRENT_LIST_DIR}/pcsc/CorePcscProbe.cpp)
target_link_libraries(core-pcsc-probe PRIVATE qel_core)

set(_cardsim_dir ${CMAKE_SOURCE_DIR}/testing/cardsim)
if(EXISTS ${_cardsim_dir}/pcscd-harness.sh)
  set(_images ${CMAKE_BINARY_DIR}/testing/cardsim/images)
  # One pcscd for both checks; the card follows pcscd when it restarts.
  qel_add_fixture_test(NAME core_pcscd_probe COMMAND ${_cardsim_dir}/pcscd-harness.sh --bin $<TARGET_FILE_DIR:cardsim>
    --reader "Tarnel Test Reader" --card ${_images}/3.5-in-use.json --cardsim-arg --reconnect
    -- ${CMAKE_CURRENT_LIST_DIR}/pcsc/probe.sh $<TARGET_FILE:core-pcsc-probe>)
  set_tests_properties(core_pcscd_probe PROPERTIES
    FIXTURES_REQUIRED cardsim_images LABELS pcscd TIMEOUT 180 SKIP_RETURN_CODE 77
    ENVIRONMENT "CARDSIM_IMAGES=${_images}")
endif()
