// What a module needs from a C runtime, for a module that links none: its
// entry point and the memory routines that the compiler may call on its own
// (for structure copies, array clears, std::sort's moves and length loops).
//
// This file is compiled with -fno-builtin and without loop pattern
// recognition, so that the loops below are not turned back into calls to
// themselves.
#include <stddef.h>

#include <windows.h>

extern "C" {

// The module keeps no state and needs no per-process or per-thread set-up.
BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

void *memcpy(void *target, const void *source, size_t size) {
    unsigned char *t = (unsigned char *)target;
    const unsigned char *s = (const unsigned char *)source;
    for (size_t i = 0; i < size; i++) {
        t[i] = s[i];
    }
    return target;
}

void *memmove(void *target, const void *source, size_t size) {
    unsigned char *t = (unsigned char *)target;
    const unsigned char *s = (const unsigned char *)source;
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

void *memset(void *target, int value, size_t size) {
    unsigned char *t = (unsigned char *)target;
    for (size_t i = 0; i < size; i++) {
        t[i] = (unsigned char)value;
    }
    return target;
}

int memcmp(const void *a, const void *b, size_t size) {
    const unsigned char *x = (const unsigned char *)a;
    const unsigned char *y = (const unsigned char *)b;
    for (size_t i = 0; i < size; i++) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

// gcc recognises a hand-written length loop and calls strlen for it.
size_t strlen(const char *text) {
    size_t length = 0;
    while (text[length] != '\0') {
        length++;
    }
    return length;
}

} // extern "C"
