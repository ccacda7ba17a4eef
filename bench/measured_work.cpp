#include "bench/measured_work.h"

#include <stdio.h>
#include <string.h>

#include "include/host_interface.h"
#include "path/curve_output.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "platform/text_stream.h"

// --- A host that discards what it is given ---------------------------------

static intptr_t discarded_points;

static LWPntID discard_add_point(void *state, double *xyz) {
    (void)state;
    (void)xyz;
    discarded_points++;
    return reinterpret_cast<LWPntID>(discarded_points);
}

static void *discard_add_curve(void *state, const char *surface, int count, const LWPntID *points,
                               int flags) {
    (void)state;
    (void)surface;
    (void)count;
    (void)points;
    (void)flags;
    return nullptr;
}

static void discard_done(void *state, int error, int selm) {
    (void)state;
    (void)error;
    (void)selm;
}

static MeshEditOp discard_edit;

static MeshEditOp *discard_edit_begin(int pntBuf, int polBuf, int select) {
    (void)pntBuf;
    (void)polBuf;
    (void)select;
    return &discard_edit;
}

static LWModCommand discard_command;

void init_discard_host() {
    memset(&discard_edit, 0, sizeof discard_edit);
    discard_edit.addPoint = discard_add_point;
    discard_edit.addCurve = discard_add_curve;
    discard_edit.done = discard_done;
    memset(&discard_command, 0, sizeof discard_command);
    discard_command.editBegin = discard_edit_begin;
}

// --- The measured work -------------------------------------------------------

// The stream is large (its buffer is inline); one is enough.
static TextStream stream;

// The plain scan: every line through the same line reader, nothing parsed.
int64_t scan_lines(const char *name) {
    if (!text_stream_open(&stream, name)) {
        return -1;
    }
    char line[LINE_BUFFER_SIZE];
    int64_t lines = 0;
    while (text_stream_read_line(&stream, line, KEY_LINE_LIMIT)) {
        lines++;
    }
    text_stream_close(&stream);
    return lines;
}

int read_tracks(const char *name, MotionTracks *tracks) {
    if (!text_stream_open(&stream, name)) {
        return 0;
    }
    *tracks = read_motion_file(&stream);
    text_stream_close(&stream);
    return 1;
}

// read_tracks for the modes that take one file from the command line.
int read_tracks_or_say(const char *name, MotionTracks *tracks) {
    if (!read_tracks(name, tracks)) {
        fprintf(stderr, "skeilo-bench: cannot open %s\n", name);
        return 0;
    }
    return 1;
}

int64_t key_count(const MotionTracks *tracks) {
    return (int64_t)tracks->tracks[0].count + tracks->tracks[1].count + tracks->tracks[2].count;
}

// Read and release: the reader and the key line parser.
int64_t read_only(const char *name) {
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        return -1;
    }
    int64_t keys = key_count(&tracks);
    release_motion_tracks(&tracks);
    return keys;
}

// The whole run after the form: open, read, close, merge, emit, release, in
// the command's own order.
int64_t whole_run(const char *name, int64_t *keys_read) {
    MotionTracks tracks;
    if (!read_tracks(name, &tracks)) {
        return -1;
    }
    if (keys_read != nullptr) {
        *keys_read = key_count(&tracks);
    }
    PathPoint *points = nullptr;
    int32_t count = 0;
    if (resample_path(&tracks, &points, &count)) {
        emit_path_curve(&discard_command, points, count);
    }
    heap_free(points);
    release_motion_tracks(&tracks);
    return count;
}

int64_t merge_only(const MotionTracks *tracks) {
    PathPoint *points = nullptr;
    int32_t count = 0;
    if (!resample_path(tracks, &points, &count)) {
        return -1;
    }
    heap_free(points);
    return count;
}
