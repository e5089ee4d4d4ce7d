# Test helpers shared by every folder.

# GoogleTest's headers, precompiled once for every test program.
# A program itself, so that the headers are compiled as for the test
# programs; those with C sources find a (small) C header precompiled too.
add_executable(qel_test_pch ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp ${CMAKE_CURRENT_LIST_DIR}/TestPch.c)
target_link_libraries(qel_test_pch PRIVATE GTest::gtest GTest::gmock)
# Every test program compiles with what the toolkits (Qt: -fPIC, wxWidgets:
# 64-bit file offsets and -pthread) bring to some of them, so that all can
# use the one precompiled header.
# The tests' own sources (not the code they test) are compiled without
# optimisation and carry line tables only: they are more than half of the
# build, mostly code generation, and a failing test's backtrace still names
# its lines. The test-support libraries and tools, which the tests run over
# and over (the simulated card, the readers), are optimised a little.
function(qel_test_code_flags target level)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:RelWithDebInfo,Release>:${level};-g1>")
  set_property(TARGET ${target} PROPERTY QEL_TEST_CODE ON)
endfunction()
function(qel_test_pch_settings target)
  qel_test_code_flags(${target} -O0)
  target_compile_options(${target} PRIVATE -fPIC -pthread)
  target_compile_definitions(${target} PRIVATE _FILE_OFFSET_BITS=64)
endfunction()
qel_test_pch_settings(qel_test_pch)
target_precompile_headers(qel_test_pch PRIVATE
  "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h$<ANGLE-R>>"
  "$<$<COMPILE_LANGUAGE:CXX>:<gmock/gmock.h$<ANGLE-R>>"
  "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")

# The tests' python3 is the system's own (the package list installs it),
# searched again at each configure: the tests run it as other users too, who
# cannot run an interpreter kept below one account's home (the shims of a
# pyenv in /root, first on root's PATH, say).
find_program(QEL_TEST_PYTHON python3 PATHS /usr/bin /bin NO_DEFAULT_PATH NO_CACHE)
if(NOT QEL_TEST_PYTHON)
  find_program(QEL_TEST_PYTHON python3 NO_CACHE REQUIRED)
endif()

# The fixtures of the tree and the tests that read them.
include(${CMAKE_CURRENT_LIST_DIR}/QelFixtures.cmake)
# HOME, the XDG folders and ProgramData of each test's own.
include(${CMAKE_CURRENT_LIST_DIR}/QelTestFolders.cmake)

# The card images that the in-process card tests personalise
# (core/tests/support/ProfileTestCards.h) are shared by the test processes
# through a folder that starts empty once a build of the card simulator.
set(QEL_TEST_IMAGE_CACHE ${CMAKE_BINARY_DIR}/testing/test-images)
set(QEL_TEST_IMAGE_CACHE_PROPERTIES FIXTURES_REQUIRED qel_test_images
  ENVIRONMENT QEL_TEST_IMAGE_CACHE=${QEL_TEST_IMAGE_CACHE})

# qel_add_gtest(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [PROPERTIES ...])
# One GoogleTest program; each of its tests becomes a CTest test.
function(qel_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QEL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QEL_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  qel_test_pch_settings(${name})
  target_precompile_headers(${name} REUSE_FROM qel_test_pch)
  # RSA keys from the pool (testsupport/OpenSslCli.h).
  set(props ENVIRONMENT_MODIFICATION "QEL_TEST_KEY_POOL=set:${CMAKE_BINARY_DIR}/testing/test-keys")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # The tests of a program that needs fixtures skip while one is not current.
  list(FIND ARG_PROPERTIES FIXTURES_REQUIRED at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET ARG_PROPERTIES ${at} fixtures)
    string(REPLACE ";" "," fixtures "${fixtures}")
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/testing/support/src/FixtureReader.cpp)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/testing/support/src/FixtureReader.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    target_link_libraries(${name} PRIVATE qel_test_spawn)
    target_compile_definitions(${name} PRIVATE QEL_REQUIRED_FIXTURES="${fixtures}"
      QEL_FIXTURE_ONCE="${QEL_FIXTURE_ONCE}" QEL_FIXTURE_CHECKS="${QEL_FIXTURE_CHECKS}")
    list(APPEND props SKIP_RETURN_CODE 77)
  endif()
  if(ARG_PROPERTIES)
    # gtest_discover_tests writes each item of a property's value as a
    # value of its own: of an environment list the tests would get only the
    # first setting, the others becoming property names.
    set(previous "")
    foreach(item IN LISTS ARG_PROPERTIES)
      if(previous MATCHES "^[A-Za-z_][A-Za-z0-9_]*=" AND item MATCHES "^[A-Za-z_][A-Za-z0-9_]*=")
        message(FATAL_ERROR "${name}: more than one environment setting in PROPERTIES: only the first would be set")
      endif()
      set(previous "${item}")
    endforeach()
    list(APPEND props ${ARG_PROPERTIES})
  endif()
  # Listed once, when the program is built: a build's test list is fixed,
  # and ctest runs at once never rewrite it under each other.
  set(_qel_gtest_fixture_reader ON)
  gtest_discover_tests(${name} DISCOVERY_MODE POST_BUILD DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()

# qel_add_fuzz_target(<name> SOURCE <file> LIBS <targets...> CORPUS <dir>)
# The source defines LLVMFuzzerTestOneInput. Always builds <name>_replay, which
# feeds every file of the corpus to it and runs as a CTest test; with QEL_FUZZ
# and clang it also builds the libFuzzer program <name>.
# The replays' main(), compiled once for all of them.
add_library(qel_fuzz_replay STATIC ${CMAKE_SOURCE_DIR}/testing/fuzz/FuzzReplayMain.cpp)
# Replays and fuzzing runs (scripts/fuzz-run) keep HOME, the XDG folders and
# ProgramData in a temporary folder of their own.
set(QEL_FUZZ_HOME ${CMAKE_SOURCE_DIR}/testing/fuzz/fuzz-home.sh)
function(qel_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  add_executable(${name}_replay ${ARG_SOURCE})
  target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} qel_fuzz_replay)
  add_test(NAME ${name}_corpus COMMAND ${QEL_FUZZ_HOME} $<TARGET_FILE:${name}_replay> ${ARG_CORPUS})
  set_tests_properties(${name}_corpus PROPERTIES LABELS fuzz)
  if(QEL_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(${name} ${ARG_SOURCE})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY QEL_FUZZ_TARGETS "${name}|${ARG_CORPUS}")
  endif()
endfunction()

# The test code defined outside qel_add_gtest is compiled the same way: the
# programs that link GoogleTest (those run behind a private pcscd, ...) as
# the GoogleTest programs, with their precompiled header; the test-support
# libraries and tools and the corpus replays optimised a little.
function(_qel_test_code_in dir)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${dir})
  set(test_dir OFF)
  if(relative MATCHES "(^|/)tests(/|$)" OR relative MATCHES "^testing(/|$)")
    set(test_dir ON)
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(done ${target} QEL_TEST_CODE)
    if(done AND type STREQUAL "EXECUTABLE")
      _qel_test_qt_pch(${target})
    endif()
    if(done OR NOT (test_dir OR target MATCHES "_replay$"))
      continue()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(pch ${target} PRECOMPILE_HEADERS)
    if(type STREQUAL "EXECUTABLE" AND NOT pch AND
       ("GTest::gtest" IN_LIST libs OR "GTest::gtest_main" IN_LIST libs OR "GTest::gmock" IN_LIST libs))
      qel_test_pch_settings(${target})
      target_precompile_headers(${target} REUSE_FROM qel_test_pch)
      _qel_test_qt_pch(${target})
    else()
      qel_test_code_flags(${target} -O1)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _qel_test_code_in(${subdir})
  endforeach()
endfunction()

# Whether <target> links <wanted>, directly or through the libraries it links.
function(_qel_links_to target wanted out)
  set(queue ${target})
  set(seen "")
  set(${out} OFF PARENT_SCOPE)
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${item} ${property})
      if(NOT libs)
        continue()
      endif()
      if(wanted IN_LIST libs)
        set(${out} ON PARENT_SCOPE)
        return()
      endif()
      list(APPEND queue ${libs})
    endforeach()
  endwhile()
endfunction()

# The test programs of the Qt Quick user interface spend nearly half of
# their compilation parsing Qt's headers, again in every unit: they share a
# precompiled header with GoogleTest's and Qt's most used headers instead.
# Qt's imported targets are those of the folder that found Qt, so the program
# that carries the header is made here, for the first test program that
# needs it. Qt's keywords (slots, signals, emit) are then macros from the
# first line on: a program whose code uses one of them as a name sets the
# target property QEL_TEST_PCH_WITHOUT_QT.
function(_qel_test_qt_pch target)
  get_target_property(reuse ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  get_target_property(without ${target} QEL_TEST_PCH_WITHOUT_QT)
  if(NOT reuse STREQUAL "qel_test_pch" OR without)
    return()
  endif()
  _qel_links_to(${target} Qt5::Quick quick)
  if(NOT quick)
    return()
  endif()
  if(NOT TARGET qel_test_pch_qt)
    find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Network Qml Quick)
    add_executable(qel_test_pch_qt ${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp ${CMAKE_SOURCE_DIR}/cmake/TestPch.c)
    target_link_libraries(qel_test_pch_qt PRIVATE GTest::gtest GTest::gmock
      Qt5::Core Qt5::Gui Qt5::Network Qt5::Qml Qt5::Quick)
    qel_test_pch_settings(qel_test_pch_qt)
    set(headers gtest/gtest.h gmock/gmock.h QByteArray QCoreApplication QDir
      QFile QFileInfo QList QObject QPointer QString QThread QUrl
      QQmlComponent QQmlContext QQmlEngine QQuickItem QQuickWindow)
    list(TRANSFORM headers REPLACE "(.+)" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(qel_test_pch_qt PRIVATE ${headers}
      "$<$<COMPILE_LANGUAGE:C>:<stddef.h$<ANGLE-R>>")
  endif()
  set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM qel_test_pch_qt)
  add_dependencies(${target} qel_test_pch_qt)
endfunction()

# Called once every folder has been added.
function(qel_test_code_settings)
  _qel_test_code_in(${CMAKE_SOURCE_DIR})
  qel_fixture_readers_checked(${CMAKE_SOURCE_DIR})
endfunction()
