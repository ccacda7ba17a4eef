/*
 * Times one bake without writing to disk: it reads the whole file into heap memory, reads its
 * envelopes, works out the times at BAKE_RATE and writes the baked text to memory, returning its
 * size.
 */
#include "bench/bake_work.h"

#include <stdio.h>
#include <sys/stat.h>

#include "envelope/bake.h"
#include "envelope/envelope_reader.h"
#include "platform/heap.h"

static const double BAKE_RATE = 30.0;

int64_t bake_only(const char *name) {
    FILE *file = fopen(name, "rb");
    if (file == nullptr) {
        return -1;
    }
    struct stat info;
    unsigned char *bytes = nullptr;
    int64_t size = 0;
    // An empty or unmeasurable file leaves bytes null and size 0, which are handed to
    // envelope_read as they are.
    if (fstat(fileno(file), &info) == 0 && info.st_size > 0 &&
        (bytes = (unsigned char *)heap_alloc((size_t)info.st_size)) != nullptr) {
        size = (int64_t)fread(bytes, 1, (size_t)info.st_size, file);
    }
    fclose(file);
    EnvelopeSet set;
    EnvelopeProblem problem;
    double *times = nullptr;
    int32_t count = 0;
    unsigned char *baked = nullptr;
    int64_t baked_size = -1;
    if (envelope_read(bytes, size, &set, &problem) == ENVELOPE_READ_OK &&
        bake_times(&set, BAKE_RATE, &times, &count) == BAKE_OK &&
        !write_baked_motion(&set, times, count, &baked, &baked_size)) {
        // Any failing step leaves baked_size at -1 or sets it to -1.
        baked_size = -1;
    }
    heap_free(baked);
    heap_free(times);
    envelope_set_release(&set);
    heap_free(bytes);
    return baked_size;
}
