/* Release functions for libraries that keep copies of secrets in memory of
 * their own (libcurl, OpenSSL): every block is overwritten before it goes
 * back, and a block that grows is moved, never grown in place, so that the
 * old one is overwritten too. For blocks of malloc(). */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void qel_wiping_free(void* block);
void* qel_wiping_realloc(void* block, size_t size);

#ifdef __cplusplus
}
#endif
