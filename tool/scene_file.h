// Loading a scene file for the tool: the file is read whole and handed to
// the scene reader, which works on bytes only.
#ifndef SKEILO_SCENE_FILE_H
#define SKEILO_SCENE_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "scene/scene.h"
#include "tool/progress.h"

// What scene_load can answer besides the reader's SceneResult codes.
enum SceneFileResult {
    SCENE_CANNOT_OPEN = -1, // the system's last error says why
    SCENE_CANNOT_READ = -2, // likewise
};

// Reads the file `name` whole into a heap block (heap_free). Returns
// SCENE_OK, SCENE_NO_MEMORY or a SceneFileResult, with the system's words
// for why in `reason` when the file cannot be opened or read; *bytes is
// then null.
int load_file_bytes(const char *name, unsigned char **bytes, int64_t *size, char *reason,
                    size_t reason_size);

// The same, with `progress` in `phase`, watching the file, while it is read.
int load_file_bytes_shown(const char *name, unsigned char **bytes, int64_t *size, char *reason,
                          size_t reason_size, Progress *progress, int phase);

// Reads at most `capacity` bytes from the start of the file `name` into
// `head`. Returns how many, or -1 when it is no file that can be read.
int32_t read_file_head(const char *name, unsigned char *head, int32_t capacity);

// Reads the file `name` whole and scans it as scene_scan does. Returns a
// SceneResult or a SceneFileResult, with the system's words for why in
// `reason` when the file cannot be opened or read; the scene is to be
// released whatever the result.
int scene_load(Scene *scene, const char *name, char *reason, size_t reason_size);

// The same, with `progress` (null for none) in the loading phase, watching
// the file, while the file is read, and in the phase of finding the items
// while it is scanned.
int scene_load_shown(Scene *scene, const char *name, char *reason, size_t reason_size,
                     Progress *progress);

#endif
