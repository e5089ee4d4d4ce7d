# RapidJSON's stack computes `null + n` before its first allocation (a
# header of the library, not our code): exempt that check in the one file
# that uses it.
if(QEL_SANITIZE)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/keys/CACertStoragePayload.cpp
    TARGET_DIRECTORY qel_core PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
endif()
