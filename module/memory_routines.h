// The memory routines of a module that links no C runtime, under names of
// their own so that the native tests can compare them with the C library's.
// The module's memcpy, memmove, memset, memcmp and strlen (module_runtime.cpp)
// only call these.
//
// memory_routines.cpp must be compiled with -fno-builtin (and, with gcc,
// -fno-tree-loop-distribute-patterns): otherwise the compiler may turn the
// loops back into calls of the very routines they stand for.
#ifndef SKEILO_MEMORY_ROUTINES_H
#define SKEILO_MEMORY_ROUTINES_H

#include <stddef.h>

void *memory_copy(void *target, const void *source, size_t size);

// As memory_copy, for blocks that may overlap.
void *memory_move(void *target, const void *source, size_t size);

void *memory_fill(void *target, int value, size_t size);

// Compares bytes as unsigned char: negative, 0 or positive.
int memory_compare(const void *a, const void *b, size_t size);

size_t memory_text_length(const char *text);

#endif
