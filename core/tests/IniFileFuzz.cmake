# Fuzz targets of the parsers of outside input in this folder.
qel_add_fuzz_target(core_ini_fuzz SOURCE ${CMAKE_CURRENT_LIST_DIR}/fuzz/IniFileFuzz.cpp
  LIBS qel_core CORPUS ${CMAKE_CURRENT_LIST_DIR}/fuzz/ini_corpus)
