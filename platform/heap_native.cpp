// The native heap: malloc and free, unless a test has routed allocation
// through hooks of its own.
#include "platform/heap.h"
#include "platform/heap_hooks.h"

#include <stdint.h>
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

// The size of a huge page on x86-64 Linux, and of an ordinary page.
static const size_t HUGE_PAGE_SIZE = (size_t)2 << 20;
static const size_t PAGE_SIZE = 4096;

// From this size on the C library gives every block pages of its own, new
// from the system (its starting mapping threshold).
static const size_t OWN_PAGES_SIZE = (size_t)128 << 10;

// A large block (the key arrays, the path and the point ids of a long motion)
// is fresh memory, first touched by the run that fills it, one fault per
// 4 KiB page; on some virtual machines such a fault costs ten microseconds
// and more, several times the run's own work on the page. Every large block
// the core asks for is written whole right after it is allocated, so its
// pages are asked for in one go instead, which costs a fraction of the
// faults. This is advice: where the system does not know it, the pages are
// faulted in one by one as before.
static void prefault(void *block, size_t size) {
#if defined(MADV_POPULATE_WRITE)
    uintptr_t start = ((uintptr_t)block + PAGE_SIZE - 1) & ~(uintptr_t)(PAGE_SIZE - 1);
    uintptr_t end = ((uintptr_t)block + size) & ~(uintptr_t)(PAGE_SIZE - 1);
    if (end > start) {
        madvise((void *)start, end - start, MADV_POPULATE_WRITE);
    }
#else
    (void)block;
    (void)size;
#endif
}

// A block of a huge page or more starts on a huge page boundary, and its
// whole huge pages are advised to be backed by huge pages (before they are
// faulted in), so that it takes one page per 2 MiB where the system allows
// that; where it does not, the advice is ignored and nothing else changes.
// free releases it as any other block.
static void *alloc_large(size_t size) {
    void *block = nullptr;
    if (posix_memalign(&block, HUGE_PAGE_SIZE, size) != 0) {
        return nullptr;
    }
#if defined(MADV_HUGEPAGE)
    size_t whole_pages = size - size % HUGE_PAGE_SIZE;
    madvise(block, whole_pages, MADV_HUGEPAGE);
#endif
    prefault(block, size);
    return block;
}

void *heap_alloc(size_t size) {
    if (hooks_installed) {
        return active_hooks.alloc(size, active_hooks.context);
    }
    if (size >= HUGE_PAGE_SIZE) {
        return alloc_large(size);
    }
    void *block = malloc(size);
    if (block != nullptr && size >= OWN_PAGES_SIZE) {
        prefault(block, size);
    }
    return block;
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
