// The one allocation seam. The native build uses the C library's heap; the
// Windows modules use the process heap. Nothing else in the program allocates.
#ifndef SKEILO_HEAP_H
#define SKEILO_HEAP_H

#include <stddef.h>

// A block of `size` bytes, or null when it cannot be had. A size of 0 is never
// asked for by the program.
void *heap_alloc(size_t size);

// Releases a block from heap_alloc; null is ignored.
void heap_free(void *block);

// Sets *bytes to count * item_size and returns 1, or returns 0 when the
// product cannot be represented in size_t (or count is negative).
int heap_array_bytes(long long count, size_t item_size, size_t *bytes);

#endif
