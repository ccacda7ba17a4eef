/*
 * Reads files whole into a heap block that doubles as reads fill it, with an optional progress
 * line watching the read, or reads just a file's first bytes. load_file_bytes_shown does the work:
 * it opens the file, enters the given phase, grows and fills the block, and gives it to the caller
 * only on success. scene_load_shown clears the scene, loads the file in the loading phase,
 * switches to the item-finding phase and passes the bytes to scene_scan, keeping them in
 * scene->loaded.
 */
#include "tool/scene_file.h"

#include <stdint.h>
#include <string.h>

#include "platform/byte_source.h"
#include "platform/heap.h"
#include "platform/utf8_open.h"
#include "tool/system_error.h"

// --- Loading ----------------------------------------------------------------

// The first read's room; it doubles whenever the file fills it.
static const size_t FIRST_CAPACITY = 65536;
// Each read asks for at most this much so that the room fits the int32_t that byte_source_read
// takes.
static const size_t LARGEST_READ = (size_t)1 << 30;

int load_file_bytes_shown(const char *name, unsigned char **bytes, int64_t *size_read, char *reason,
                          size_t reason_size, Progress *progress, int phase) {
    *bytes = nullptr;
    *size_read = 0;
    ByteSource source;
    if (!byte_source_open_utf8(&source, name)) {
        file_error_text(name, reason, reason_size);
        return SCENE_CANNOT_OPEN;
    }
    if (progress != nullptr) {
        progress_phase(progress, phase);
#ifndef _WIN32
        // The share read is the offset of the file's descriptor. (A Windows
        // handle has none.)
        progress_watch(progress, (int)source.handle);
#endif
    }
    size_t capacity = FIRST_CAPACITY;
    size_t size = 0;
    unsigned char *text = (unsigned char *)heap_alloc(capacity);
    // The loop runs only while result is SCENE_OK, so a failed first allocation skips reading and
    // goes straight to closing the source.
    int result = text != nullptr ? SCENE_OK : SCENE_NO_MEMORY;
    while (result == SCENE_OK) {
        // The block grows only when the last read filled it exactly: a 100000-byte file reads
        // 65536, grows to 131072, reads 34464, then gets 0 and stops.
        if (size == capacity) {
            unsigned char *larger =
                capacity <= SIZE_MAX / 2 ? (unsigned char *)heap_alloc(capacity * 2) : nullptr;
            if (larger == nullptr) {
                result = SCENE_NO_MEMORY;
                break;
            }
            memcpy(larger, text, size);
            heap_free(text);
            text = larger;
            capacity *= 2;
        }
        size_t room = capacity - size < LARGEST_READ ? capacity - size : LARGEST_READ;
        int32_t got = byte_source_read(&source, text + size, (int32_t)room);
        if (got < 0) {
            system_error_text(reason, reason_size);
            result = SCENE_CANNOT_READ;
        } else if (got == 0) {
            break;
        } else {
            size += (size_t)got;
        }
    }
    // Closing and dropping the watch happen on every path after a successful open, so the progress
    // line stops reading the descriptor's offset.
    byte_source_close(&source);
    if (progress != nullptr) {
        progress_watch(progress, -1);
    }
    // On failure the partial block is freed, and *bytes stays null as it was set on entry.
    if (result != SCENE_OK) {
        heap_free(text);
        return result;
    }
    *bytes = text;
    *size_read = (int64_t)size;
    return SCENE_OK;
}

int32_t read_file_head(const char *name, unsigned char *head, int32_t capacity) {
    ByteSource source;
    if (!byte_source_open_utf8(&source, name)) {
        return -1;
    }
    int32_t size = 0;
    while (size < capacity) {
        int32_t got = byte_source_read(&source, head + size, capacity - size);
        // A read may return fewer bytes than asked, hence the loop; end of file gives the short
        // count, while a read error gives -1 even after some bytes came in.
        if (got <= 0) {
            size = got < 0 ? -1 : size;
            break;
        }
        size += got;
    }
    byte_source_close(&source);
    return size;
}

int load_file_bytes(const char *name, unsigned char **bytes, int64_t *size_read, char *reason,
                    size_t reason_size) {
    return load_file_bytes_shown(name, bytes, size_read, reason, reason_size, nullptr, 0);
}

int scene_load(Scene *scene, const char *name, char *reason, size_t reason_size) {
    return scene_load_shown(scene, name, reason, reason_size, nullptr);
}

int scene_load_shown(Scene *scene, const char *name, char *reason, size_t reason_size,
                     Progress *progress) {
    // The fields are cleared first so that a scene left by a failed file read can still be
    // released.
    scene->text = nullptr;
    scene->size = 0;
    scene->version = 0;
    scene->items = nullptr;
    scene->count = 0;
    scene->damaged = 0;
    scene->loaded = nullptr;
    scene->nodes = nullptr;
    scene->node_count = 0;
    unsigned char *text = nullptr;
    int64_t size = 0;
    int result = load_file_bytes_shown(name, &text, &size, reason, reason_size, progress,
                                       PROGRESS_LOADING_SCENE);
    if (result != SCENE_OK) {
        return result;
    }
    if (progress != nullptr) {
        progress_phase(progress, PROGRESS_FINDING_ITEMS);
    }
    int scanned = scene_scan(scene, text, (int64_t)size);
    // The block is kept in the scene whatever scene_scan answers, so it stays with the scene that
    // callers release in every case.
    scene->loaded = text;
    return scanned;
}
