// hold-open SOURCE TARGET READY STOP: a Windows program of the Wine
// comparison that plays another program still writing a motion file.
//
// It creates TARGET for writing, sharing it for reading only (as a program
// that writes a file usually does), writes SOURCE's bytes through that
// handle and keeps it open. It then checks that the open the modules used to
// make (reading, sharing reading only) is refused while it holds the file,
// so that the comparison's row shows the sharing and not something else,
// writes "code page N" (the ANSI code page) into READY and waits until STOP
// exists (at most 30 minutes) before it lets the file go.
//
// Exit status 0 when it held the file until STOP appeared, 1 otherwise.
#include <stdio.h>

#include <windows.h>

static int fail(const char *what, const char *name) {
    fprintf(stderr, "hold-open: %s %s (error %lu)\n", what, name, (unsigned long)GetLastError());
    return 1;
}

static bool write_all(HANDLE file, const char *data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: hold-open SOURCE TARGET READY STOP\n");
        return 1;
    }
    const char *source_name = argv[1];
    const char *target_name = argv[2];
    const char *ready_name = argv[3];
    const char *stop_name = argv[4];

    static char content[1 << 16];
    DWORD size = 0;
    HANDLE source = CreateFileA(source_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return fail("cannot open", source_name);
    }
    bool read = ReadFile(source, content, sizeof content, &size, nullptr);
    CloseHandle(source);
    if (!read || size == sizeof content) {
        return fail("cannot read all of", source_name);
    }

    HANDLE held = CreateFileA(target_name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return fail("cannot create", target_name);
    }
    if (!write_all(held, content, size)) {
        return fail("cannot write", target_name);
    }

    // The open that shares reading only must fail while the file is held
    // for writing.
    HANDLE old_way = CreateFileA(target_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old_way != INVALID_HANDLE_VALUE) {
        CloseHandle(old_way);
        fprintf(stderr, "hold-open: %s opens for reading while held\n", target_name);
        return 1;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) {
        return fail("unexpected error opening the held", target_name);
    }

    HANDLE ready = CreateFileA(ready_name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    char note[32];
    int length = snprintf(note, sizeof note, "code page %u\n", GetACP());
    if (ready == INVALID_HANDLE_VALUE || !write_all(ready, note, (DWORD)length)) {
        return fail("cannot write", ready_name);
    }
    CloseHandle(ready);

    for (int waited = 0; waited < 30 * 60 * 20; waited++) {
        if (GetFileAttributesA(stop_name) != INVALID_FILE_ATTRIBUTES) {
            CloseHandle(held);
            return 0;
        }
        Sleep(50);
    }
    fprintf(stderr, "hold-open: no %s after 30 minutes\n", stop_name);
    return 1;
}
