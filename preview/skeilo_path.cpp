// skeilo-path: runs the plug-in's reader and merge on a motion file outside
// the host and prints what the command would add: one "x y z" line per path
// point. With --tracks it prints what the reader found instead.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "heap.h"
#include "motion_reader.h"
#include "point_format.h"
#include "resample.h"

// Printed on stdout for --help and -h, and on stderr after an argument error.
static const char USAGE[] = "usage: skeilo-path [--tracks] FILE\n"
                            "  prints the motion path of FILE, one \"x y z\" line per point\n"
                            "  --tracks  print the keys read for channels 0, 1 and 2 instead\n";

// Prints the start time, then for each of channels 0 to 2 its key count and one "value time" line
// per key, value first.
static void print_tracks(const MotionTracks *tracks) {
    char a[NUMBER_TEXT_SIZE], b[NUMBER_TEXT_SIZE];
    format_number(a, tracks->startTime);
    printf("start %s\n", a);
    for (int channel = 0; channel < 3; channel++) {
        const ChannelTrack *track = &tracks->tracks[channel];
        printf("channel %d count %d\n", channel, (int)track->count);
        for (int32_t i = 0; i < track->count; i++) {
            format_number(a, track->keys[i].value);
            format_number(b, track->keys[i].time);
            printf("%s %s\n", a, b);
        }
    }
}

int main(int argc, char **argv) {
    int show_tracks = 0;
    const char *file_name = nullptr;
    // "--tracks" counts anywhere. An argument starting with '-' is an unknown option only while no
    // file is named. For example, "a.mot -x" gives the "only one file" error instead, with exit
    // code 2.
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--tracks") == 0) {
            show_tracks = 1;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(USAGE, stdout);
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0' && file_name == nullptr &&
                   strcmp(argv[i], "--") != 0) {
            fprintf(stderr, "skeilo-path: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        } else if (strcmp(argv[i], "--") == 0 && i + 1 < argc && file_name == nullptr) {
            file_name = argv[++i];
        } else if (file_name == nullptr) {
            file_name = argv[i];
        } else {
            fprintf(stderr, "skeilo-path: only one file can be read\n%s", USAGE);
            return 2;
        }
    }
    if (file_name == nullptr) {
        fputs(USAGE, stderr);
        return 2;
    }

    static TextStream stream;
    if (!text_stream_open(&stream, file_name)) {
        fprintf(stderr, "could not open file: %s: %s\n", file_name, strerror(errno));
        return 1;
    }
    // The stream is closed before any output. The tracks stay alive until release_motion_tracks,
    // which runs in both branches.
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);

    int status = 0;
    if (show_tracks) {
        print_tracks(&tracks);
    } else {
        PathPoint *points = nullptr;
        int32_t count = 0;
        // On failure nothing is printed, but the tracks are still released before returning 1.
        if (resample_path(&tracks, &points, &count)) {
            for (int32_t i = 0; i < count; i++) {
                print_point(stdout, points[i].x, points[i].y, points[i].z);
            }
            heap_free(points);
        } else {
            fprintf(stderr, "skeilo-path: not enough memory for the path\n");
            status = 1;
        }
    }
    release_motion_tracks(&tracks);
    // A failed flush means output was lost, so the exit code is 1 even when status is 0.
    if (fflush(stdout) != 0) {
        return 1;
    }
    return status;
}
