# tarnel-card-console: the card core's console program (`make run`).
add_executable(tarnel-card-console ${CMAKE_CURRENT_SOURCE_DIR}/tools/CardConsoleMain.cpp)
target_link_libraries(tarnel-card-console PRIVATE qel_core)
