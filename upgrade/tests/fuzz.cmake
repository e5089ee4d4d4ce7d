# libFuzzer target over everything that reads the service's answers; the
# answer fixtures are its seeds.
qel_add_fuzz_target(upgrade_answer_fuzz
  SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/AnswerFuzz.cpp
  LIBS qel_upgrade LibXml2::LibXml2 PkgConfig::LIBZIP
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/data/answers)
foreach(_fuzz_program upgrade_answer_fuzz_replay upgrade_answer_fuzz)
  if(TARGET ${_fuzz_program})
    target_compile_definitions(${_fuzz_program} PRIVATE QEL_UPGRADE_SCHEMA_DIR="${QEL_UPGRADE_SCHEMA_DIR}")
  endif()
endforeach()
