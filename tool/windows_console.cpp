#include "tool/windows_console.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "platform/heap.h"

// --- Arguments ------------------------------------------------------------------

char **arguments_in_utf8(int argc, wchar_t **argv) {
    // The size of every argument in UTF-8, terminators included; a lone
    // surrogate becomes U+FFFD, three bytes for its one unit.
    size_t total = 0;
    for (int i = 0; i < argc; i++) {
        int bytes = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        if (bytes <= 0) {
            return nullptr;
        }
        total += (size_t)bytes;
    }
    size_t pointers = 0;
    if (!heap_array_bytes((long long)argc + 1, sizeof(char *), &pointers)) {
        return nullptr;
    }
    char **arguments = (char **)heap_alloc(pointers + total);
    if (arguments == nullptr) {
        return nullptr;
    }
    char *text = (char *)arguments + pointers;
    for (int i = 0; i < argc; i++) {
        int bytes =
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, (int)total, nullptr, nullptr);
        arguments[i] = text;
        text += bytes;
        total -= (size_t)bytes;
    }
    arguments[argc] = nullptr;
    return arguments;
}

// --- The console relay --------------------------------------------------------

enum {
    RELAY_READ_SIZE = 4096,
    UTF8_LONGEST = 4, // bytes of the longest UTF-8 sequence
};

static int is_console(int descriptor) {
    HANDLE handle = (HANDLE)_get_osfhandle(descriptor);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// How many of the `length` bytes at `bytes` end with a whole UTF-8 sequence:
// a sequence cut by the end of a read is kept for the next one.
static int whole_sequences(const unsigned char *bytes, int length) {
    int start = length;
    while (start > 0 && length - start < UTF8_LONGEST && (bytes[start - 1] & 0xC0) == 0x80) {
        start--;
    }
    if (start == 0) {
        return length;
    }
    unsigned char lead = bytes[start - 1];
    int needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length - (start - 1) < needed ? start - 1 : length;
}

static void write_console(HANDLE console, const unsigned char *bytes, int length) {
    WCHAR wide[RELAY_READ_SIZE + UTF8_LONGEST];
    int units = MultiByteToWideChar(CP_UTF8, 0, (const char *)bytes, length, wide,
                                    RELAY_READ_SIZE + UTF8_LONGEST);
    for (int done = 0; done < units;) {
        DWORD written = 0;
        if (!WriteConsoleW(console, wide + done, (DWORD)(units - done), &written, nullptr) ||
            written == 0) {
            return;
        }
        done += (int)written;
    }
}

static DWORD WINAPI relay_text(void *context) {
    const ConsoleRelay *relay = (const ConsoleRelay *)context;
    HANDLE pipe = (HANDLE)_get_osfhandle(relay->pipe);
    HANDLE console = (HANDLE)_get_osfhandle(relay->console);
    unsigned char bytes[RELAY_READ_SIZE + UTF8_LONGEST];
    int kept = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipe, bytes + kept, RELAY_READ_SIZE, &got, nullptr) || got == 0) {
            break;
        }
        int length = kept + (int)got;
        int whole = whole_sequences(bytes, length);
        write_console(console, bytes, whole);
        kept = length - whole;
        memmove(bytes, bytes + whole, (size_t)kept);
    }
    if (kept > 0) {
        write_console(console, bytes, kept); // shown as U+FFFD
    }
    return 0;
}

int console_relay_start(ConsoleRelay *relay) {
    relay->relayed[0] = 0;
    relay->relayed[1] = is_console(1);
    relay->relayed[2] = is_console(2);
    relay->console = -1;
    if (!relay->relayed[1] && !relay->relayed[2]) {
        return 1;
    }
    // The console is kept through a descriptor of its own, since moving the
    // pipe onto 1 and 2 closes theirs.
    int console = _dup(relay->relayed[1] ? 1 : 2);
    if (console < 0) {
        return 0;
    }
    int ends[2];
    if (_pipe(ends, RELAY_READ_SIZE, _O_BINARY | _O_NOINHERIT) != 0) {
        _close(console);
        return 0;
    }
    relay->console = console;
    relay->pipe = ends[0];
    HANDLE thread = CreateThread(nullptr, 0, relay_text, relay, 0, nullptr);
    if (thread == nullptr) {
        _close(ends[0]);
        _close(ends[1]);
        _close(console);
        relay->console = -1;
        return 0;
    }
    relay->thread = (intptr_t)thread;
    fflush(stdout);
    fflush(stderr);
    for (int descriptor = 1; descriptor <= 2; descriptor++) {
        if (relay->relayed[descriptor]) {
            _dup2(ends[1], descriptor);
        }
    }
    _close(ends[1]);
    return 1;
}

void console_relay_finish(ConsoleRelay *relay) {
    if (relay->console < 0) {
        return;
    }
    fflush(stdout);
    fflush(stderr);
    // Giving the console back closes the pipe's last writing ends, so the
    // relay reads to the end of what was written and stops.
    for (int descriptor = 1; descriptor <= 2; descriptor++) {
        if (relay->relayed[descriptor]) {
            _dup2(relay->console, descriptor);
        }
    }
    WaitForSingleObject((HANDLE)relay->thread, INFINITE);
    CloseHandle((HANDLE)relay->thread);
    _close(relay->pipe);
    _close(relay->console);
    relay->console = -1;
}
