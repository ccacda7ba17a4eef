// The few string routines the reader needs, written out so that the core
// depends on no C runtime.
#ifndef SKEILO_TEXT_H
#define SKEILO_TEXT_H

#include <stddef.h>

size_t text_length(const char *text);

// The first occurrence of `needle` in `text`, or null. Case-sensitive.
const char *text_find(const char *text, const char *needle);

// 1 when both texts are equal, byte for byte.
int text_equal(const char *a, const char *b);

// Copies `source` with its terminator into `target` of `target_size` bytes.
// Returns 1, or 0 when it does not fit; then `target` holds the empty text
// (never a truncated copy).
int text_copy(char *target, size_t target_size, const char *source);

// Copies `length` bytes of `source` into `target` of `target_size` bytes and
// terminates it; at most target_size - 1 bytes are copied.
void text_copy_span(char *target, size_t target_size, const char *source, size_t length);

#endif
