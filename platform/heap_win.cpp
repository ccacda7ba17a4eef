// The modules allocate on the host process's heap: no C runtime heap is
// linked into them.
#include "platform/heap.h"

#include <windows.h>

void *heap_alloc(size_t size) {
    return HeapAlloc(GetProcessHeap(), 0, size);
}

void heap_free(void *block) {
    if (block != nullptr) {
        HeapFree(GetProcessHeap(), 0, block);
    }
}
