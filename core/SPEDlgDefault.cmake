# The built-in PIN-pad prompt on wxWidgets (GTK 3) and the card dialogs' GUI
# thread, a library of its own so that only hosts that show it depend on
# wxWidgets. An object library: a program that links it gets the prompt
# registered at load even though it names nothing of it.
add_library(qel_core_spedlg OBJECT ${CMAKE_CURRENT_LIST_DIR}/spedlg/SPEDlgDefault.cpp)
target_include_directories(qel_core_spedlg PRIVATE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(qel_core_spedlg PRIVATE ${wxWidgets_DEFINITIONS})
target_compile_options(qel_core_spedlg PRIVATE ${wxWidgets_CXX_FLAGS})
target_link_libraries(qel_core_spedlg PUBLIC qel_core qel_carddialogs ${wxWidgets_LIBRARIES})
