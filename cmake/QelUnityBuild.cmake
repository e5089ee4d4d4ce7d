# Unity build: each target's sources are compiled in groups of eight, so
# that the headers they share (the standard library, OpenSSL, Qt, the
# toolkits, GoogleTest) are parsed, and their inline code compiled, once a
# group instead of once a file; the whole build takes about half the
# processor time. QEL_UNITY_BUILD=OFF compiles every file on its own
# (quicker when one file is edited again and again).
#
# A file that cannot share a unit with the files beside it (helpers of the
# same name in anonymous namespaces, headers that clash with OpenSSL's)
# is listed, by its path in the source tree, in cmake/unity-own-unit.txt:
# it is compiled on its own. So is a file that sets what OpenSSL's headers
# declare (OPENSSL_SUPPRESS_DEPRECATED) before including them. A new file
# that fails or warns only in the unity build goes there too.
option(QEL_UNITY_BUILD "Compile each target's sources in groups" ON)
if(QEL_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # A fixture in an anonymous namespace of a test source is in an included
  # file here, which this warning takes for a header.
  add_compile_options($<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>>:-Wno-subobject-linkage>)
endif()

function(_qel_unity_own_units_in dir own)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
      file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
      if(relative IN_LIST own)
        set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _qel_unity_own_units_in(${subdir} "${own}")
  endforeach()
endfunction()

# Called once every folder has been added.
function(qel_unity_own_units)
  if(NOT QEL_UNITY_BUILD)
    return()
  endif()
  set(list_file ${CMAKE_SOURCE_DIR}/cmake/unity-own-unit.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  file(STRINGS ${list_file} own REGEX "^[^#]")
  _qel_unity_own_units_in(${CMAKE_SOURCE_DIR} "${own}")
endfunction()
