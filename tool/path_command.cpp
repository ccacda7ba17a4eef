#include "tool/path_command.h"

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "account/account.h"
#include "formats/obj_writer.h"
#include "formats/point_format.h"
#include "formats/html_writer.h"
#include "formats/svg_writer.h"
#include "formats/terminal_text.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "platform/utf8_open.h"
#include "tool/bake_command.h"
#include "tool/path_times.h"
#include "tool/progress.h"
#include "tool/scene_file.h"
#include "tool/system_error.h"
#include "tool/whole_file.h"
#include "tool/world_departure.h"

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

// What one output file holds, and how many points it left out.
struct OutputContent {
    OutputKind kind;
    const PathPoint *points;
    const double *times; // each point's, for the page
    int32_t count;
    const char *source_name;
    const std::vector<const char *> *notes;
    const SecondLine *second; // or null
    double frame_rate;        // the page's, for its frame numbers
    int64_t skipped;
};

static int write_output_content(FILE *out, void *context) {
    OutputContent *content = (OutputContent *)context;
    const char *const *notes = content->notes->data();
    int note_count = (int)content->notes->size();
    const SecondLine *second = content->second;
    if (content->kind == OUTPUT_OBJ) {
        content->skipped = write_obj(out, content->points, content->count, content->source_name);
    } else if (content->kind == OUTPUT_SVG && second != nullptr) {
        content->skipped =
            write_svg_beside(out, content->points, content->count, second->points, second->count,
                             second->picture, content->source_name, notes, note_count);
    } else if (content->kind == OUTPUT_SVG) {
        content->skipped = write_svg_noted(out, content->points, content->count,
                                           content->source_name, notes, note_count);
    } else {
        HtmlPage page = {content->source_name,
                         {content->points, content->times, content->count},
                         {second != nullptr ? second->points : nullptr,
                          second != nullptr ? second->times : nullptr,
                          second != nullptr ? second->count : 0},
                         notes,
                         note_count,
                         second != nullptr ? second->name : nullptr,
                         content->frame_rate};
        content->skipped = write_html(out, &page);
    }
    return content->skipped >= 0;
}

int write_path_output(OutputKind kind, const char *name, const PathPoint *points, int32_t count,
                      const double *times, const char *source_name,
                      const std::vector<std::string> &notes, const SecondLine *second,
                      double frame_rate) {
    std::vector<const char *> texts;
    for (const std::string &note : notes) {
        texts.push_back(note.c_str());
    }
    OutputContent content = {kind,   points, times,      count, source_name,
                             &texts, second, frame_rate, 0};
    if (!write_tool_file(name, write_output_content, &content)) {
        return 0;
    }
    int64_t skipped = content.skipped;
    if (skipped > 0) {
        print_terminal(stderr,
                       "skeilo-path: %s: %lld point%s with NaN or infinite coordinates %s\n", name,
                       (long long)skipped, skipped == 1 ? "" : "s",
                       kind == OUTPUT_OBJ ? "left out" : "not drawn");
    }
    return 1;
}

// The title of a path run's progress line: the option that says what it does.
static const char *path_run_title(const ToolOptions *options) {
    if (options->report == REPORT_EXPLAIN) {
        return "--explain";
    }
    if (options->report == REPORT_TRACKS) {
        return "--tracks";
    }
    return options->html_name != nullptr  ? "--html"
           : options->svg_name != nullptr ? "--svg"
           : options->obj_name != nullptr ? "--obj"
                                          : "";
}

// Says on stderr that FILE cannot be opened, and why.
static void say_cannot_open(const char *file_name) {
    char reason[256];
    file_error_text(file_name, reason, sizeof reason);
    print_terminal(stderr, "could not open file: %s: %s\n", file_name, reason);
}

// Opens FILE for the reader, and the progress line on a terminal. Returns 1,
// or 0 after saying why the file cannot be opened.
static int open_input(const ToolOptions *options, TextStream *stream, Progress *progress) {
    const char *file_name = options->file;
    if (!text_stream_open_utf8(stream, file_name)) {
        say_cannot_open(file_name);
        return 0;
    }
    progress_show(progress, path_run_title(options), PROGRESS_READING);
#ifndef _WIN32
    // The reader's position in the file is the offset of its descriptor, which
    // the progress line reads through a duplicate. (A Windows handle has no
    // descriptor: no share is shown there.)
    progress_watch(progress, (int)stream->source.handle);
#endif
    return 1;
}

// Completes the account with the path and, for a scene, its items. A scene
// that cannot be read whole leaves its blocks without owners.
static void finish_account(FileAccount *account, const char *file_name, const MotionTracks *tracks,
                           const PathPoint *points, int32_t count, int path_made, double rate) {
    account_finish(account, tracks, points, count, path_made);
    if (account_is_scene(account)) {
        Scene scene;
        char reason[256];
        if (scene_load(&scene, file_name, reason, sizeof reason) == SCENE_OK) {
            account_assign_items(account, &scene);
            explain_place_in_scene(account, &scene, file_name, rate);
        }
        scene_release(&scene);
    }
}

// Prints every path point on stdout. Returns 1, or 0 when stdout fell short.
static int print_points(const PathPoint *points, int32_t count) {
    static PointWriter writer;
    point_writer_start(&writer, stdout);
    for (int32_t i = 0; i < count; i++) {
        point_writer_add(&writer, points[i].x, points[i].y, points[i].z);
    }
    return point_writer_finish(&writer);
}

// Prints the report and writes the outputs of a path that was made. Returns
// the exit status.
static int report_path(const ToolOptions *options, const MotionTracks *tracks,
                       const FileAccount *account, const PathPoint *points, int32_t count,
                       const std::vector<std::string> &notes, Progress *progress) {
    // Printing on the terminal that shows the progress line would mix the two.
    int printing = progress_printing_phase(PROGRESS_WRITING_POINTS);
    int status = 0;
    if (options->report == REPORT_TRACKS) {
        progress_phase(progress, printing);
        print_tracks(tracks);
    } else if (options->report == REPORT_EXPLAIN) {
        progress_phase(progress, printing);
        account_print(account, stdout);
    } else {
        progress_phase(progress, printing);
        status |= !print_points(points, count);
    }
    const struct {
        const char *name;
        OutputKind kind;
        ProgressPhase phase;
    } outputs[] = {{options->obj_name, OUTPUT_OBJ, PROGRESS_WRITING_OBJ},
                   {options->svg_name, OUTPUT_SVG, PROGRESS_WRITING_SVG},
                   {options->html_name, OUTPUT_HTML, PROGRESS_WRITING_HTML}};
    // The page shows each point's time.
    double *times = options->html_name != nullptr ? path_point_times(tracks, count) : nullptr;
    for (const auto &output : outputs) {
        if (output.name == nullptr) {
            continue;
        }
        fflush(stdout);
        progress_phase(progress, output.phase);
        if (output.kind == OUTPUT_HTML && times == nullptr && count > 0) {
            fprintf(stderr, "skeilo-path: not enough memory for the page\n");
            status = 1;
            continue;
        }
        status |=
            !write_path_output(output.kind, output.name, points, count, times, options->file, notes,
                               nullptr, options->fps > 0 ? options->fps : DEFAULT_BAKE_RATE);
    }
    heap_free(times);
    return status;
}

int run_path_command(const ToolOptions *options) {
    static TextStream stream;
    static Progress progress;
    if (!open_input(options, &stream, &progress)) {
        return 1;
    }
    // The account of the file (for --explain, and for the notes of the
    // picture and the page) watches the same reader read it.
    FileAccount *account = nullptr;
    if (options->report == REPORT_EXPLAIN || options->svg_name != nullptr ||
        options->html_name != nullptr) {
        account = account_start(options->file);
        if (account == nullptr && options->report == REPORT_EXPLAIN) {
            progress_stop(&progress);
            say_cannot_open(options->file);
            text_stream_close(&stream);
            return 1;
        }
    }
    MotionTracks tracks = read_motion_file_observed(
        &stream, account != nullptr ? account_observer(account) : nullptr);
    progress_phase(&progress, PROGRESS_MERGING);
    text_stream_close(&stream);

    // One path serves the printed points, the outputs and the account.
    int want_outputs = options->report == REPORT_POINTS || options->obj_name != nullptr ||
                       options->svg_name != nullptr || options->html_name != nullptr;
    PathPoint *points = nullptr;
    int32_t count = 0;
    int path_made = 0;
    if (want_outputs || account != nullptr) {
        path_made = resample_path(&tracks, &points, &count);
    }
    std::vector<std::string> notes;
    if (account != nullptr) {
        progress_phase(&progress, PROGRESS_ACCOUNTING);
        finish_account(account, options->file, &tracks, points, count, path_made, options->fps);
        if (options->report == REPORT_EXPLAIN) {
            progress_phase(&progress, PROGRESS_EVALUATING);
            explain_real_path(account, options->file, options->fps);
        }
        notes = account_warnings(account);
    }
    int status = 0;
    if (want_outputs && !path_made) {
        // The report that needs no path is still given.
        if (options->report == REPORT_TRACKS) {
            print_tracks(&tracks);
        } else if (options->report == REPORT_EXPLAIN) {
            account_print(account, stdout);
        }
        fprintf(stderr, "skeilo-path: not enough memory for the path\n");
        status = 1;
    } else {
        status = report_path(options, &tracks, account, points, count, notes, &progress);
    }
    heap_free(points);
    progress_stop(&progress);
    account_free(account);
    release_motion_tracks(&tracks);
    return status;
}
