// Byte loops: the module copies small structures and fills small arrays with
// them, and the reading itself never goes through them (the text stream and
// the reader have their own loops), so nothing here is worth a wider word.
#include "module/memory_routines.h"

void *memory_copy(void *target, const void *source, size_t size) {
    unsigned char *t = (unsigned char *)target;
    const unsigned char *s = (const unsigned char *)source;
    for (size_t i = 0; i < size; i++) {
        t[i] = s[i];
    }
    return target;
}

void *memory_move(void *target, const void *source, size_t size) {
    unsigned char *t = (unsigned char *)target;
    const unsigned char *s = (const unsigned char *)source;
    // Forwards when the target starts first, backwards when it starts later:
    // either way each byte is read before the copy overwrites it.
    if (t < s) {
        for (size_t i = 0; i < size; i++) {
            t[i] = s[i];
        }
    } else if (t > s) {
        for (size_t i = size; i > 0; i--) {
            t[i - 1] = s[i - 1];
        }
    }
    return target;
}

void *memory_fill(void *target, int value, size_t size) {
    unsigned char *t = (unsigned char *)target;
    for (size_t i = 0; i < size; i++) {
        t[i] = (unsigned char)value;
    }
    return target;
}

int memory_compare(const void *a, const void *b, size_t size) {
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (size_t i = 0; i < size; i++) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

size_t memory_text_length(const char *text) {
    size_t length = 0;
    while (text[length] != '\0') {
        length++;
    }
    return length;
}
