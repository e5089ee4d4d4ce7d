# A loadable module whose copies stand for the hosting driver in the
# configuration tests ("Tarnel.ini beside the module").
add_library(core_test_module MODULE ${CMAKE_CURRENT_LIST_DIR}/ConfigModule.c)
if(TARGET core_tests)
  add_dependencies(core_tests core_test_module)
  target_compile_definitions(core_tests PRIVATE CORE_TEST_MODULE="$<TARGET_FILE:core_test_module>")
endif()
