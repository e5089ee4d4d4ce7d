# The four card profiles against simulated cards in this process.
if(TARGET qel_cardsim OR EXISTS ${CMAKE_SOURCE_DIR}/testing/cardsim/CMakeLists.txt)
  qel_add_gtest(core_profile_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardReading.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardLogin.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardRecords.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardAuditLog.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardPinManagement.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardSigning.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/StarcosCardContainers.cpp
    LIBS qel_core qel_cardsim)
endif()
