/*
 * Frees and resizes malloc blocks so that their contents are wiped before the memory goes back to
 * the heap.
 */
#include "platform/WipingAllocator.h"

#include "platform/SecureWipe.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

extern "C" void qel_wiping_free(void* block)
{
    if (block == nullptr)
        return;
    qelwin::SecureWipe(block, malloc_usable_size(block));
    std::free(block);
}

extern "C" void* qel_wiping_realloc(void* block, size_t size)
{
    if (block == nullptr)
        return std::malloc(size);
    if (size == 0) {
        qel_wiping_free(block);
        return nullptr;
    }
    const size_t used = malloc_usable_size(block);
    if (size <= used)
        return block;
    void* moved = std::malloc(size);
    if (moved == nullptr)
        return nullptr;
    // Plain realloc could move the data and free the old copy unwiped, hence the copy by hand.
    std::memcpy(moved, block, used);
    qel_wiping_free(block);
    return moved;
}
