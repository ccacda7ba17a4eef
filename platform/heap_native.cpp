// The native heap: malloc and free, unless a test has routed allocation
// through hooks of its own.
#include "platform/heap.h"
#include "platform/heap_hooks.h"

#include <stdlib.h>
#include <sys/mman.h>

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

// The size of a huge page on x86-64 Linux.
static const size_t HUGE_PAGE_SIZE = (size_t)2 << 20;

// A block of a huge page or more (the key arrays, the path and the point ids
// of a long motion) starts on a huge page boundary, and its whole huge pages
// are advised to be backed by huge pages, so that the run that first writes
// it takes one page fault per 2 MiB instead of one per 4 KiB; on virtual
// machines where a fault is slow, that takes a sixth to a third off the
// preview tool's run at a million keys per channel. Nothing is committed
// before it is written. Where the system does not know the advice, it is
// ignored and nothing else changes; free releases the block as any other.
static void *alloc_large(size_t size) {
    void *block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE_SIZE, size) != 0) {
        return nullptr;
    }
#if defined(MADV_HUGEPAGE)
    size_t whole_pages = size - size % HUGE_PAGE_SIZE;
    madvise(block, whole_pages, MADV_HUGEPAGE);
#endif
    return block;
}

void *heap_alloc(size_t size) {
    if (hooks_installed) {
        return active_hooks.alloc(size, active_hooks.context);
    }
    if (size >= HUGE_PAGE_SIZE) {
        return alloc_large(size);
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
