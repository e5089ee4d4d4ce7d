# qel_source_revision(<variable>)
# The source revision of the build: the commit's short hash and commit date,
# or a placeholder outside a git checkout.
function(qel_source_revision variable)
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%H\ %cI
    OUTPUT_VARIABLE _revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_revision MATCHES "^([0-9a-f]+) (.+)$")
    string(SUBSTRING "${CMAKE_MATCH_1}" 0 12 _hash)
    set(${variable} "${_hash} ${CMAKE_MATCH_2}" PARENT_SCOPE)
  else()
    set(${variable} "000000000000 1970-01-01T00:00:00+00:00" PARENT_SCOPE)
  endif()
endfunction()
