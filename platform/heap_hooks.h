// Native builds only: lets tests and tools route every allocation through
// their own functions, to count blocks or to make a chosen allocation fail.
#ifndef SKEILO_HEAP_HOOKS_H
#define SKEILO_HEAP_HOOKS_H

#include <stddef.h>

struct HeapHooks {
    void *(*alloc)(size_t size, void *context);
    void (*release)(void *block, void *context);
    void *context;
};

// Installs `hooks` (copied), or restores malloc/free when it is null.
void heap_set_hooks(const HeapHooks *hooks);

#endif
