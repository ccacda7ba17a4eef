// The native heap: malloc and free, unless a test has routed allocation
// through hooks of its own.
#include "heap.h"
#include "heap_hooks.h"

#include <stdlib.h>

static HeapHooks active_hooks;
static int hooks_installed;

void heap_set_hooks(const HeapHooks *hooks) {
    if (hooks != nullptr) {
        active_hooks = *hooks;
        hooks_installed = 1;
    } else {
        hooks_installed = 0;
    }
}

void *heap_alloc(size_t size) {
    if (hooks_installed) {
        return active_hooks.alloc(size, active_hooks.context);
    }
    return malloc(size);
}

void heap_free(void *block) {
    if (block == nullptr) {
        return;
    }
    if (hooks_installed) {
        active_hooks.release(block, active_hooks.context);
        return;
    }
    free(block);
}
