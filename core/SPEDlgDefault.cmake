# The built-in PIN-pad prompt on wxWidgets (GTK 3), a library of its own so
# that only hosts that show it depend on wxWidgets.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)
add_library(qel_core_spedlg STATIC ${CMAKE_CURRENT_LIST_DIR}/spedlg/SPEDlgDefault.cpp)
target_include_directories(qel_core_spedlg PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(qel_core_spedlg PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(qel_core_spedlg PRIVATE ${wxWidgets_CXX_FLAGS})
target_link_libraries(qel_core_spedlg PUBLIC qel_core ${wxWidgets_LIBRARIES})
