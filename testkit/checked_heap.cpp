/*
 * Implements the checked heap as two hook functions that heap_set_hooks receives with the
 * CheckedHeap as their context. checked_alloc counts and logs each request, applies fail_at before
 * the cap, fills the block and records it in `live`. checked_release moves a block from `live` to
 * `released` and poisons it. Call checked_heap_install before the code under test allocates, and
 * checked_heap_finish after its last release: finish unhooks first and then frees the blocks in
 * both maps.
 */
#include "testkit/checked_heap.h"

#include <stdlib.h>
#include <string.h>

#include <sanitizer/asan_interface.h>

#include "platform/heap_hooks.h"

namespace {

void *checked_alloc(size_t size, void *context) {
    CheckedHeap *heap = static_cast<CheckedHeap *>(context);
    // The index is taken before the increment, so a fail_at of 0 refuses the very first request.
    long long index = heap->requests++;
    heap->sizes.push_back(size);
    if (size == 0) {
        heap->faults += "heap: a block of 0 bytes was asked for\n";
    }
    // A refusal by fail_at is not counted in `refused`, which counts only refusals by the cap.
    if (index == heap->fail_at) {
        return nullptr;
    }
    if (size > heap->cap) {
        heap->refused++;
        return nullptr;
    }
    // A request for 0 bytes still gets a distinct 1-byte block, so it can be tracked in `live` and
    // released like any other.
    unsigned char *block = static_cast<unsigned char *>(malloc(size == 0 ? 1 : size));
    if (block == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < size; i++) {
        // Byte i takes byte i % 8 of the fill, lowest first, so on a little-endian machine each
        // aligned 8 bytes read back as CHECKED_HEAP_FILL.
        block[i] = static_cast<unsigned char>(CHECKED_HEAP_FILL >> (8 * (i % 8)));
    }
    heap->live[block] = size;
    heap->granted++;
    return block;
}

void checked_release(void *block, void *context) {
    CheckedHeap *heap = static_cast<CheckedHeap *>(context);
    heap->releases++;
    auto found = heap->live.find(block);
    if (found == heap->live.end()) {
        heap->faults += "heap: a block was released that is not held (twice, or never given)\n";
        return;
    }
    size_t size = found->second;
    heap->live.erase(found);
    heap->released_sizes.push_back(size);
    // Keeping the block, instead of passing it to free, stops malloc from reusing its address for
    // a later request.
    heap->released[block] = size;
    ASAN_POISON_MEMORY_REGION(block, size);
}

} // namespace

CheckedHeap::~CheckedHeap() {
    if (installed) {
        checked_heap_finish(this);
    }
}

void checked_heap_install(CheckedHeap *heap) {
    HeapHooks hooks = {checked_alloc, checked_release, heap};
    heap_set_hooks(&hooks);
    heap->installed = true;
}

std::string checked_heap_finish(CheckedHeap *heap) {
    heap_set_hooks(nullptr);
    heap->installed = false;
    std::string findings;
    if (!heap->live.empty()) {
        findings += "heap: " + std::to_string(heap->live.size()) + " blocks left over\n";
    }
    for (auto &block : heap->live) {
        free(const_cast<void *>(block.first));
    }
    heap->live.clear();
    for (auto &block : heap->released) {
        ASAN_UNPOISON_MEMORY_REGION(block.first, block.second);
        free(const_cast<void *>(block.first));
    }
    heap->released.clear();
    return findings + heap->faults;
}

bool checked_heap_unwritten(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits == CHECKED_HEAP_FILL;
}
