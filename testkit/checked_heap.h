// The heap the tests and the fuzz targets put under the program: every
// heap_alloc and heap_free goes through it (heap_hooks.h) while it is
// installed. It can refuse any chosen allocation (the n-th, or every block
// above a size, as a host's heap refuses what it cannot hold), fills every new
// block with a pattern no key or point can hold, and notes every release of a
// block it does not hold: released twice, or never handed out. Released
// blocks are kept until the heap is finished, so that no address is handed
// out twice and a second release is always seen; under AddressSanitizer they
// are also poisoned, so a use after release is still caught.
#ifndef SKEILO_TESTKIT_CHECKED_HEAP_H
#define SKEILO_TESTKIT_CHECKED_HEAP_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

struct CheckedHeap {
    // What to refuse. A cap of 0 refuses every block (the program never asks
    // for 0 bytes).
    size_t cap = SIZE_MAX;  // blocks larger than this are refused
    long long fail_at = -1; // the request to refuse, counted from 0; -1: none

    // What happened.
    long long requests = 0;             // heap_alloc calls
    long long granted = 0;              // of those, answered with a block
    size_t refused = 0;                 // of those, refused by the cap
    long long releases = 0;             // heap_free calls with a block
    std::vector<size_t> sizes;          // of every request, in order
    std::vector<size_t> released_sizes; // of every block released, in order
    std::map<const void *, size_t> live;
    std::map<const void *, size_t> released; // kept until the end
    std::string faults;                      // one line per fault seen

    bool installed = false;

    CheckedHeap() = default;
    CheckedHeap(const CheckedHeap &) = delete;
    CheckedHeap &operator=(const CheckedHeap &) = delete;
    // A heap still installed is finished here (its findings are lost), so
    // that a test that stops early leaves the plain heap behind.
    ~CheckedHeap();
};

// The double every 8 bytes of a new block hold: a signalling NaN, which the
// number conversion never makes and the merge never computes. A key or
// point that still holds it is a slot that nothing wrote.
const uint64_t CHECKED_HEAP_FILL = 0x7FF0DEADBEEFCAFEull;

// Routes heap_alloc and heap_free through `heap`.
void checked_heap_install(CheckedHeap *heap);

// Restores the plain heap, frees every block the heap still holds or kept,
// and returns what went wrong, one finding a line: blocks still held
// (leaks), and the faults seen. The empty text means all was well.
std::string checked_heap_finish(CheckedHeap *heap);

// True when `value` is the fill pattern: nothing wrote it.
bool checked_heap_unwritten(double value);

#endif
