# qel_add_version_note(<target> FILE <a.b.c.d> PRODUCT <a.b.c.d>)
# Gives the target an ELF note with its file and product versions
# (read by platform/FileVersion.h).
function(qel_add_version_note target)
  cmake_parse_arguments(ARG "" "FILE;PRODUCT" "" ${ARGN})
  string(REPLACE "." ";" file_parts "${ARG_FILE}")
  string(REPLACE "." ";" product_parts "${ARG_PRODUCT}")
  string(REPLACE ";" ", " numbers "${file_parts};${product_parts}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.c)
  file(GENERATE OUTPUT ${source} CONTENT
"/* Generated: the version note of ${target}. */
#include <stdint.h>
struct qel_version_note { uint32_t namesz, descsz, type; char name[4]; uint16_t numbers[8]; };
__attribute__((section(\".note.qel.version\"), used, aligned(4)))
static const struct qel_version_note qel_version_note = {4, 16, 1, \"Qel\", {${numbers}}};
")
  target_sources(${target} PRIVATE ${source})
endfunction()
