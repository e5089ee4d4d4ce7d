# Test fixtures: folders made once a build, and the check that a test which
# reads one runs first.
include(GoogleTest)

# A fixture folder made once a build, replaced whole when what makes it
# changes (testing/support/tools/fixture-once.sh).
get_filename_component(QEL_FIXTURE_ONCE ${CMAKE_CURRENT_LIST_DIR}/../testing/support/tools/fixture-once.sh ABSOLUTE)
# What a test that reads a fixture checks first: <fixture>.check, the
# arguments of `fixture-once.sh --check`, one a line.
set(QEL_FIXTURE_CHECKS ${CMAKE_BINARY_DIR}/testing/fixtures)

# qel_add_fixture(<fixture> TEST <set-up test> DIR <dir> [MAX_DAYS <n>]
#   INPUTS <files...> COMMAND <command...>)
# Every fixture of the tree: its set-up makes <dir> once a build
# (fixture-once.sh), and each test that needs it (FIXTURES_REQUIRED) skips,
# with the reason, while it is not current (a user who may not make it, a
# fixture gone stale), through qel_add_fixture_test or qel_add_gtest.
function(qel_add_fixture fixture)
  cmake_parse_arguments(ARG "" "TEST;DIR;MAX_DAYS" "INPUTS;COMMAND" ${ARGN})
  if(NOT ARG_TEST OR NOT ARG_DIR OR NOT ARG_INPUTS OR NOT ARG_COMMAND)
    message(FATAL_ERROR "qel_add_fixture(${fixture}) needs TEST, DIR, INPUTS and COMMAND")
  endif()
  set(days "")
  if(ARG_MAX_DAYS)
    set(days --max-days ${ARG_MAX_DAYS})
  endif()
  add_test(NAME ${ARG_TEST} COMMAND ${QEL_FIXTURE_ONCE} ${ARG_DIR} ${days} ${ARG_INPUTS} -- ${ARG_COMMAND})
  set_tests_properties(${ARG_TEST} PROPERTIES FIXTURES_SETUP ${fixture} SKIP_RETURN_CODE 77)
  string(JOIN "\n" check ${ARG_DIR} ${days} ${ARG_INPUTS})
  file(GENERATE OUTPUT ${QEL_FIXTURE_CHECKS}/${fixture}.check CONTENT "${check}\n")
endfunction()

# The fixtures a test needs, checked by fixture-once.sh --reader before it
# runs: those of FIXTURES_REQUIRED once its folder has set all it sets.
function(_qel_fixture_reader_environment test)
  get_test_property(${test} FIXTURES_REQUIRED fixtures)
  if(fixtures)
    string(REPLACE ";" "," fixtures "${fixtures}")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QEL_REQUIRED_FIXTURES=${fixtures}")
  endif()
endfunction()

# qel_add_fixture_test(NAME <name> COMMAND <command...> [WORKING_DIRECTORY <dir>])
# A test whose command runs after the check of the fixtures it needs
# (FIXTURES_REQUIRED, set here or later in its folder): skipped (77) while one
# of them is not current.
function(qel_add_fixture_test)
  cmake_parse_arguments(ARG "" "NAME;WORKING_DIRECTORY" "COMMAND" ${ARGN})
  list(GET ARG_COMMAND 0 program)
  if(TARGET ${program})
    list(REMOVE_AT ARG_COMMAND 0)
    list(PREPEND ARG_COMMAND $<TARGET_FILE:${program}>)
  endif()
  set(where "")
  if(ARG_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND sh ${QEL_FIXTURE_ONCE} --reader ${QEL_FIXTURE_CHECKS} -- ${ARG_COMMAND} ${where})
  set_tests_properties(${ARG_NAME} PROPERTIES SKIP_RETURN_CODE 77 QEL_FIXTURE_READER ON)
  # The call's arguments are read when it runs: the name is given as it is.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _qel_fixture_reader_environment [==[${ARG_NAME}]==])")
endfunction()

# A GoogleTest program's tests read fixtures through the check of
# qel_add_gtest, never through a discovery of their own.
function(gtest_discover_tests target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  if("FIXTURES_REQUIRED" IN_LIST ARG_PROPERTIES AND NOT _qel_gtest_fixture_reader)
    message(FATAL_ERROR "${target}: its tests need fixtures: add them with qel_add_gtest, which checks them first")
  endif()
  _gtest_discover_tests(${target} ${ARGN})
endfunction()

# Every test of <dir> and below that needs a fixture goes through the check
# (qel_add_fixture_test): one added otherwise would run over a fixture that
# is not current. Called once every folder has been added.
function(qel_fixture_readers_checked dir)
  get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
  foreach(test IN LISTS tests)
    get_test_property(${test} FIXTURES_REQUIRED fixtures)
    get_test_property(${test} QEL_FIXTURE_READER reader)
    if(fixtures AND NOT reader)
      message(FATAL_ERROR "test ${test} needs the fixtures ${fixtures}: add it with qel_add_fixture_test, which checks them first")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qel_fixture_readers_checked(${subdir})
  endforeach()
endfunction()
