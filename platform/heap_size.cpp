#include "platform/heap.h"

#include <stdint.h>

int heap_array_bytes(long long count, size_t item_size, size_t *bytes) {
    if (count < 0) {
        return 0;
    }
    // Compare in the wider of the two types: on 32-bit builds a count that
    // fits a long long may still overflow size_t.
    unsigned long long wide_count = (unsigned long long)count;
    if (item_size != 0 && wide_count > SIZE_MAX / item_size) {
        return 0;
    }
    *bytes = (size_t)wide_count * item_size;
    return 1;
}
