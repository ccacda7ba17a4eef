// What a module needs from a C runtime, for a module that links none: its
// entry point and the memory routines that the compiler may call on its own
// (for structure copies, array clears, std::sort's moves and length loops).
// The routines' bodies are in memory_routines.cpp, where the native tests
// reach them.
//
// This file is compiled with -fno-builtin, so that the compiler does not
// take the calls below for calls of the routines themselves.
#include <stddef.h>

#include <windows.h>

#include "module/memory_routines.h"

extern "C" {

// The module keeps no state and needs no per-process or per-thread set-up.
BOOL WINAPI DllEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}

void *memcpy(void *target, const void *source, size_t size) {
    return memory_copy(target, source, size);
}

void *memmove(void *target, const void *source, size_t size) {
    return memory_move(target, source, size);
}

void *memset(void *target, int value, size_t size) {
    return memory_fill(target, value, size);
}

int memcmp(const void *a, const void *b, size_t size) {
    return memory_compare(a, b, size);
}

// gcc recognises a hand-written length loop and calls strlen for it.
size_t strlen(const char *text) {
    return memory_text_length(text);
}

} // extern "C"
