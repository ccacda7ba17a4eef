/*
 * Byte-by-byte string routines over NUL-terminated texts: length, search, equality and two bounded
 * copies, needing no C runtime.
 */
#include "platform/text.h"

size_t text_length(const char *text) {
    size_t length = 0;
    while (text[length] != '\0') {
        length++;
    }
    return length;
}

const char *text_find(const char *text, const char *needle) {
    if (needle[0] == '\0') {
        return text;
    }
    for (; *text != '\0'; text++) {
        if (*text != needle[0]) {
            continue;
        }
        // Compare the rest; a mismatch at the text's terminator ends the
        // comparison before any byte past it is read.
        size_t i = 1;
        while (needle[i] != '\0' && text[i] == needle[i]) {
            i++;
        }
        if (needle[i] == '\0') {
            return text;
        }
    }
    return nullptr;
}

int text_equal(const char *a, const char *b) {
    // The loop also stops at b's terminator, because any nonzero byte of a differs from it.
    while (*a != '\0' && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

int text_copy(char *target, size_t target_size, const char *source) {
    if (target_size == 0) {
        return 0;
    }
    size_t i = 0;
    // Stops when the terminator has been copied; a source of target_size bytes or more never fits,
    // so with size 3 and "abc" the first byte is cleared and 0 returned.
    for (; i < target_size; i++) {
        target[i] = source[i];
        if (source[i] == '\0') {
            return 1;
        }
    }
    target[0] = '\0';
    return 0;
}

void text_copy_span(char *target, size_t target_size, const char *source, size_t length) {
    if (target_size == 0) {
        return;
    }
    // Leaves room for the terminator: size 4 and length 10 copy 3 bytes, NULs included.
    if (length > target_size - 1) {
        length = target_size - 1;
    }
    for (size_t i = 0; i < length; i++) {
        target[i] = source[i];
    }
    target[length] = '\0';
}
