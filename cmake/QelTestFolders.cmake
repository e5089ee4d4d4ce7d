# Every test of the tree runs with HOME, the XDG folders and ProgramData of
# its own (testing/support/tools/own-folders.sh), whichever way it was
# added: ctest reads the file written here before the tests of the top
# folder and of the folders below, and its add_test puts each test's
# command, a GoogleTest program's discovered tests' too, behind the script.
set(QEL_OWN_FOLDERS ${CMAKE_CURRENT_LIST_DIR}/../testing/support/tools/own-folders.sh)
get_filename_component(QEL_OWN_FOLDERS ${QEL_OWN_FOLDERS} ABSOLUTE)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/testing/QelOwnFolders.cmake @ONLY CONTENT [=[
# Each argument as it was given, an empty one or one with a ';' too.
function(add_test name)
  set(args "")
  math(EXPR last "${ARGC} - 1")
  foreach(i RANGE 1 ${last})
    string(APPEND args " [=====[${ARGV${i}}]=====]")
  endforeach()
  cmake_language(EVAL CODE "_add_test([=====[${name}]=====] /bin/sh [=====[@QEL_OWN_FOLDERS@]=====]${args})")
endfunction()
]=])
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/testing/QelOwnFolders.cmake)
