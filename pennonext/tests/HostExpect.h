/* The checks of the C hosts: a status other than the expected one is
 * reported with its line and counted in the host's `failures`. */
#ifndef PENNONEXT_TESTS_HOST_EXPECT_H
#define PENNONEXT_TESTS_HOST_EXPECT_H

#include <stdint.h>
#include <stdio.h>

#define EXPECT_STATUS(call, expected)                                                              \
    do {                                                                                           \
        int32_t status_ = (call);                                                                  \
        if (status_ != (int32_t)(expected)) {                                                      \
            fprintf(stderr, "line %d: %s gave 0x%08X, not 0x%08X\n", __LINE__, #call,               \
                    (unsigned)status_, (unsigned)(expected));                                      \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

#endif
