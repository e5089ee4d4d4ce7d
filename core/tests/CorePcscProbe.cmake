# Acceptance tests of the PC/SC wrapper, the connection manager and the
# reader watcher behind a private pcscd with the simulated card.
add_executable(core-pcsc-probe ${CMAKE_CURRENT_LIST_DIR}/pcsc/CorePcscProbe.cpp)
target_link_libraries(core-pcsc-probe PRIVATE qel_core)
if(EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  include(${CMAKE_SOURCE_DIR}/testing/cardsim/CardSimTesting.cmake)
  qel_add_pcscd_test(NAME core_pcscd_connect
    READERS "Tarnel Test Reader"
    IMAGES ${CARDSIM_IMAGE_DIR}/3.5-in-use.json
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/pcsc/connect.sh $<TARGET_FILE:core-pcsc-probe>)
  qel_add_pcscd_test(NAME core_pcscd_watcher
    READERS "Tarnel Test Reader"
    IMAGES ${CARDSIM_IMAGE_DIR}/3.5-in-use.json
    CARDSIM_ARGS 1 --reconnect
    TIMEOUT 180
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/pcsc/watcher.sh $<TARGET_FILE:core-pcsc-probe>)
endif()
