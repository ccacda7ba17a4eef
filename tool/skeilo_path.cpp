// skeilo-path: runs the plug-in's reader and merge on a motion file outside
// the host and prints what the command would add: one "x y z" line per path
// point. With --tracks it prints what the reader found instead, with
// --explain an account of how the command reads the file. --obj and --svg
// also write the path as a Wavefront OBJ curve and as a picture.
// --items and --extract list the items of a scene and take one item's motion
// out of it (tool/scene_commands.cpp).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/heap.h"
#include "motion/motion_reader.h"
#include "account/account.h"
#include "formats/obj_writer.h"
#include "formats/point_format.h"
#include "tool/progress.h"
#include "tool/scene_commands.h"
#include "tool/scene_file.h"
#include "path/resample.h"
#include "formats/svg_writer.h"
#include "tool/system_error.h"

static const char USAGE[] =
    "usage: skeilo-path [--tracks | --explain] [--obj OUT.obj] [--svg OUT.svg] FILE\n"
    "       skeilo-path --items SCENE\n"
    "       skeilo-path --extract ITEM SCENE OUT.mot\n"
    "  prints the motion path of FILE, one \"x y z\" line per point\n"
    "  --tracks       print the keys read for channels 0, 1 and 2 instead\n"
    "  --explain      say in plain words how the command reads FILE instead\n"
    "  --obj OUT.obj  also write the path as a Wavefront OBJ: one vertex per point\n"
    "                 and a polyline through them in path order; a point with a\n"
    "                 NaN or infinite coordinate (which OBJ cannot hold) is left\n"
    "                 out and splits the polyline there\n"
    "  --svg OUT.svg  also write a picture of the path: top, front and side views\n"
    "  --items SCENE  list the items of a scene file (.lws) that have a motion: their\n"
    "                 numbers, kinds and names and the keys of X, Y and Z\n"
    "  --extract ITEM SCENE OUT.mot\n"
    "                 write the motion of one item of SCENE, given by its number\n"
    "                 from --items or by its name, as the motion file OUT.mot\n"
    "  On a terminal, a run that takes more than a second shows its progress on\n"
    "  stderr.\n";

// Nothing is shown for runs shorter than this.
enum { PROGRESS_DELAY_MS = 1000 };

enum OutputKind { OUTPUT_OBJ, OUTPUT_SVG };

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

// Writes one output file; the picture carries `notes`. Returns 1, or 0 after
// saying on stderr why the file could not be written (a partial file is
// removed).
static int write_output(int kind, const char *name, const PathPoint *points, int32_t count,
                        const char *source_name, const std::vector<std::string> &notes) {
    FILE *out = fopen(name, "w");
    if (out == nullptr) {
        fprintf(stderr, "could not write file: %s: %s\n", name, strerror(errno));
        return 0;
    }
    // Only a regular file that this run filled can be removed after a failed
    // write; a device such as /dev/full must stay.
    struct stat status;
    int regular = fstat(fileno(out), &status) == 0 && S_ISREG(status.st_mode);
    std::vector<const char *> texts;
    for (const std::string &note : notes) {
        texts.push_back(note.c_str());
    }
    int64_t skipped = kind == OUTPUT_OBJ ? write_obj(out, points, count, source_name)
                                         : write_svg_noted(out, points, count, source_name,
                                                           texts.data(), (int)texts.size());
    int error = skipped < 0 ? errno : 0;
    if (fclose(out) != 0 && error == 0) {
        error = errno;
        skipped = -1;
    }
    if (skipped < 0) {
        fprintf(stderr, "could not write file: %s: %s\n", name, strerror(error));
        if (regular) {
            remove(name);
        }
        return 0;
    }
    if (skipped > 0) {
        fprintf(stderr, "skeilo-path: %s: %lld point%s with NaN or infinite coordinates %s\n", name,
                (long long)skipped, skipped == 1 ? "" : "s",
                kind == OUTPUT_OBJ ? "left out" : "not drawn");
    }
    return 1;
}

int main(int argc, char **argv) {
    int show_tracks = 0;
    int explain = 0;
    const char *file_name = nullptr;
    const char *obj_name = nullptr;
    const char *svg_name = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--tracks") == 0) {
            show_tracks = 1;
        } else if (strcmp(argv[i], "--explain") == 0) {
            explain = 1;
        } else if (strcmp(argv[i], "--obj") == 0 || strcmp(argv[i], "--svg") == 0) {
            if (i + 1 >= argc) {
                fprintf(stderr, "skeilo-path: %s needs a file name\n%s", argv[i], USAGE);
                return 2;
            }
            if (strcmp(argv[i], "--obj") == 0) {
                obj_name = argv[++i];
            } else {
                svg_name = argv[++i];
            }
        } else if (strcmp(argv[i], "--items") == 0 || strcmp(argv[i], "--extract") == 0) {
            if (i != 1) {
                fprintf(stderr, "skeilo-path: %s takes no other option\n%s", argv[i], USAGE);
                return 2;
            }
            return run_scene_option(argc - 1, argv + 1, USAGE);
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
        char reason[256];
        system_error_text(reason, sizeof reason);
        fprintf(stderr, "could not open file: %s: %s\n", file_name, reason);
        return 1;
    }
    static Progress progress;
#ifndef _WIN32
    // The reader's position in the file is the offset of its descriptor, which
    // the progress line reads through a duplicate. (On Windows the file is a
    // handle with no descriptor: no progress line there.)
    if (isatty(STDERR_FILENO)) {
        progress_start(&progress, (int)stream.source.handle, STDERR_FILENO, PROGRESS_DELAY_MS);
    }
#endif
    // The account of the file (for --explain, and for the notes of the
    // picture) watches the same reader read it.
    FileAccount *account = nullptr;
    if (explain || svg_name != nullptr) {
        account = account_start(file_name);
        if (account == nullptr && explain) {
            char reason[256];
            system_error_text(reason, sizeof reason);
            fprintf(stderr, "could not open file: %s: %s\n", file_name, reason);
            text_stream_close(&stream);
            return 1;
        }
    }
    MotionTracks tracks = read_motion_file_observed(
        &stream, account != nullptr ? account_observer(account) : nullptr);
    progress_phase(&progress, PROGRESS_MERGING);
    text_stream_close(&stream);

    // One path serves the printed points, the outputs and the account.
    int print_points = !show_tracks && !explain;
    int want_outputs = print_points || obj_name != nullptr || svg_name != nullptr;
    PathPoint *points = nullptr;
    int32_t count = 0;
    int path_made = 0;
    if (want_outputs || account != nullptr) {
        path_made = resample_path(&tracks, &points, &count);
    }
    std::vector<std::string> notes;
    if (account != nullptr) {
        account_finish(account, &tracks, points, count, path_made);
        if (account_is_scene(account)) {
            // A scene that cannot be read whole leaves its blocks without owners.
            Scene scene;
            char reason[256];
            if (scene_load(&scene, file_name, reason, sizeof reason) == SCENE_OK) {
                account_assign_items(account, &scene);
            }
            scene_release(&scene);
        }
        notes = account_warnings(account);
    }

    // Printing on the terminal that shows the progress line would mix the two.
    int stdout_quiet = isatty(STDOUT_FILENO);
    int status = 0;
    if (show_tracks) {
        progress_phase(&progress, stdout_quiet ? PROGRESS_QUIET : PROGRESS_WRITING_POINTS);
        print_tracks(&tracks);
    }
    if (explain) {
        progress_phase(&progress, stdout_quiet ? PROGRESS_QUIET : PROGRESS_WRITING_POINTS);
        account_print(account, stdout);
    }
    if (want_outputs) {
        if (path_made) {
            if (print_points) {
                progress_phase(&progress, stdout_quiet ? PROGRESS_QUIET : PROGRESS_WRITING_POINTS);
                static PointWriter writer;
                point_writer_start(&writer, stdout);
                for (int32_t i = 0; i < count; i++) {
                    point_writer_add(&writer, points[i].x, points[i].y, points[i].z);
                }
                if (!point_writer_finish(&writer)) {
                    status = 1;
                }
            }
            if (obj_name != nullptr) {
                fflush(stdout);
                progress_phase(&progress, PROGRESS_WRITING_OBJ);
                if (!write_output(OUTPUT_OBJ, obj_name, points, count, file_name, notes)) {
                    status = 1;
                }
            }
            if (svg_name != nullptr) {
                fflush(stdout);
                progress_phase(&progress, PROGRESS_WRITING_SVG);
                if (!write_output(OUTPUT_SVG, svg_name, points, count, file_name, notes)) {
                    status = 1;
                }
            }
        } else {
            fprintf(stderr, "skeilo-path: not enough memory for the path\n");
            status = 1;
        }
    }
    heap_free(points);
    progress_stop(&progress);
    account_free(account);
    release_motion_tracks(&tracks);
    if (fflush(stdout) != 0) {
        return 1;
    }
    return status;
}
