/*
 * Runs the --world and --extract … --bake --world commands of skeilo-path. world_run_load fills a
 * WorldRun step by step: it loads the scene and finds the item, reads the chain of the item and
 * its parents, checks for keys, picks the frame rate, bakes the times and evaluates the path in
 * the scene, plus the item's own path when asked. Each failed step says why on stderr and returns
 * the exit status. run_world_command prints the path as points on stdout and writes each asked
 * output. extract_world_item bakes the chain into a motion file written whole. Both release the
 * run whatever loading returned.
 */
#include "tool/world_command.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "envelope/bake.h"
#include "formats/point_format.h"
#include "formats/terminal_text.h"
#include "platform/heap.h"
#include "tool/bake_command.h"
#include "tool/path_command.h"
#include "tool/progress.h"
#include "tool/scene_commands.h"
#include "tool/whole_file.h"
#include "tool/world_departure.h"
#include "tool/world_words.h"

// "skeilo-path: SCENE: item N (kind name): " before a message about the item.
static void print_item_start(const WorldRun *run, const char *scene_name) {
    print_terminal(stderr, "skeilo-path: %s: ", scene_name);
    print_item_words(stderr, &run->scene, run->index);
    fputs(": ", stderr);
}

double scene_run_rate(const Scene *scene, const char *scene_name, double rate, FILE *notes) {
    if (rate > 0) {
        return rate;
    }
    SceneFrameRate given = scene_frame_rate(scene);
    if (given.rate > 0) {
        return given.rate;
    }
    if (given.line == 0) {
        print_terminal(notes, "%s gives no FramesPerSecond: baking at %s frames a second\n",
                       scene_name, rate_words(DEFAULT_BAKE_RATE).c_str());
    } else {
        print_terminal(notes,
                       "%s: FramesPerSecond at line %lld reads \"%s\", not a number of frames a "
                       "second above 0: baking at %s frames a second\n",
                       scene_name, (long long)given.line, given.text,
                       rate_words(DEFAULT_BAKE_RATE).c_str());
    }
    return DEFAULT_BAKE_RATE;
}

// Says why the bake times cannot be had. Returns the exit status.
static int refuse_times(const WorldRun *run, const char *scene_name, int result) {
    // The status is 2 where the message points at the frame rate or --fps, and 1 where the scene
    // or memory is at fault.
    print_item_start(run, scene_name);
    switch (result) {
    case BAKE_NO_KEYS:
        fputs("neither it nor any of its parents has a key in channels 0 to 8: nothing moves it, "
              "so it has no path in the scene\n",
              stderr);
        return 1;
    case BAKE_TOO_MANY_FRAMES: {
        double first = 0, last = 0;
        // Reaching here means world_run_load already found keys, so the range is there to report.
        world_key_range(&run->chain, &first, &last);
        fprintf(stderr,
                "its keys and its parents' run from time %s to %s: more than %d frames at %s "
                "frames a second; give a lower --fps\n",
                time_words(first).c_str(), time_words(last).c_str(), (int)BAKE_TIME_LIMIT,
                rate_words(run->rate).c_str());
        return 2;
    }
    case BAKE_BAD_RATE:
        fputs("the frame rate must be a number above 0\n", stderr);
        return 2;
    default:
        fputs("not enough memory for the frame times\n", stderr);
        return 1;
    }
}

int world_run_load(WorldRun *run, const char *item, const char *scene_name, double rate,
                   int with_own, FILE *notes) {
    // Every owned pointer and the chain are cleared before anything can fail, so world_run_release
    // after an early return frees only what was got.
    run->index = 0;
    run->chain = {nullptr, nullptr, 0};
    run->rate = 0;
    run->times = nullptr;
    run->count = 0;
    run->world = nullptr;
    run->own = nullptr;
    // The progress display is stopped whatever the status, before any message about the item is
    // printed.
    Progress progress = {};
    start_scene_progress(&progress, "--world");
    int status = load_scene_item(&run->scene, scene_name, item, &run->index, &progress);
    progress_stop(&progress);
    if (status != 0) {
        return status;
    }
    WorldProblem problem;
    int loaded =
        world_chain_load(&run->scene, run->scene.items[run->index].node, &run->chain, &problem);
    if (loaded == WORLD_NO_MEMORY) {
        print_terminal(stderr, "skeilo-path: not enough memory to read %s\n", scene_name);
        return 1;
    }
    if (loaded != WORLD_OK) {
        print_item_start(run, scene_name);
        print_terminal(stderr, "%s; its path in the scene cannot be followed\n", problem.text);
        return 1;
    }
    double first = 0, last = 0;
    if (!world_key_range(&run->chain, &first, &last)) {
        // Passing BAKE_NO_KEYS lets this case share refuse_times' message and status 1 with a bake
        // failure.
        return refuse_times(run, scene_name, BAKE_NO_KEYS); // before any word on the rate
    }
    run->rate = scene_run_rate(&run->scene, scene_name, rate, notes);
    // The times are allocated into run->times with run->count entries; world_run_release frees
    // them.
    int timed = world_bake_times(&run->chain, run->rate, &run->times, &run->count);
    if (timed != BAKE_OK) {
        return refuse_times(run, scene_name, timed);
    }
    // Given a null pointer for the own path, world_paths leaves run->own null, so only --svg and
    // --html pay for it.
    if (!world_paths(&run->chain, run->times, run->count, &run->world,
                     with_own ? &run->own : nullptr)) {
        fputs("skeilo-path: not enough memory for the path in the scene\n", stderr);
        return 1;
    }
    return 0;
}

void world_run_release(WorldRun *run) {
    heap_free(run->world);
    heap_free(run->own);
    heap_free(run->times);
    run->world = nullptr;
    run->own = nullptr;
    run->times = nullptr;
    world_chain_release(&run->chain);
    scene_release(&run->scene);
}

// Returns point_writer_finish's result; run_world_command turns a failure into exit status 1 with
// the negation.
static int print_world_path(const WorldRun *run) {
    static PointWriter writer;
    point_writer_start(&writer, stdout);
    for (int32_t i = 0; i < run->count; i++) {
        const PathPoint *p = &run->world[i];
        point_writer_add(&writer, p->x, p->y, p->z);
    }
    return point_writer_finish(&writer);
}

// The captions of the picture and the page of item `index`'s path in the
// scene: which line is which, how far apart they are, and the host's own
// settings that the path does not follow. `page` names the lines as the
// page's legend does.
static std::vector<std::string> world_notes(const WorldRun *run, int page) {
    // `page` only picks the legend wording: the HTML page names the lines, while the picture
    // speaks of dark and light.
    std::string rate = rate_words(run->rate);
    std::vector<std::string> notes;
    notes.push_back(page ? "the path in the scene at " + rate +
                               " fps; own path: the item's channels alone, in its parent's space"
                         : "dark: the path in the scene at " + rate +
                               " fps; light: the item's own path, its channels alone");
    WorldDeparture departure;
    // world_notes is called only for SVG and HTML, where with_own was set, so run->own is filled
    // here.
    measure_paths_apart(run->world, run->own, run->times, run->count, &departure);
    if (departure.differs) {
        notes.push_back("at most " + departure_number(departure.distance) + " apart (at time " +
                        time_words(departure.time) + ")");
    } else {
        notes.push_back("the path in the scene is the item's own path");
    }
    int32_t node = run->scene.items[run->index].node;
    std::string settings =
        host_settings_note(&run->scene, node, host_settings_of(&run->scene, node, 1));
    // An empty string means no host setting departs from the path, and then no caption is added.
    if (!settings.empty()) {
        notes.push_back(settings);
    }
    return notes;
}

// Says which settings of the item and its parents the path does not follow.
static void print_host_settings(FILE *out, const WorldRun *run) {
    int32_t node = run->scene.items[run->index].node;
    std::string list =
        host_settings_list(&run->scene, node, host_settings_of(&run->scene, node, 1));
    if (!list.empty()) {
        fprintf(out,
                "note: %s: the host may move %s elsewhere than this path, which follows the "
                "channels and parents alone\n",
                list.c_str(), node_words(&run->scene, node).c_str());
    }
}

int run_world_command(const ToolOptions *options) {
    WorldRun run;
    // The picture and the page draw the item's own path beside it.
    int with_own = options->svg_name != nullptr || options->html_name != nullptr;
    // Notes go to stderr here so that stdout holds nothing but the points.
    int status = world_run_load(&run, options->item, options->file, options->fps, with_own, stderr);
    if (status == 0) {
        // print_world_path gives 1 on success, so the negation makes the status 0 on success and 1
        // on failure.
        status = !print_world_path(&run);
        // stdout is flushed before the host settings note goes to stderr, so the points come out
        // first.
        fflush(stdout);
        print_host_settings(stderr, &run);
        const struct {
            OutputKind kind;
            const char *name;
        } outputs[] = {{OUTPUT_OBJ, options->obj_name},
                       {OUTPUT_SVG, options->svg_name},
                       {OUTPUT_HTML, options->html_name}};
        // The title names the item: "carousel.lws: item 2 (object Objects/horse.lwo)".
        char name[1024];
        // The scene's file name is made fit for the terminal before it goes into the title of
        // every output.
        format_terminal_text(name, sizeof name, options->file, strlen(options->file));
        std::string source = std::string(name) + ": " +
                             node_words(&run.scene, run.scene.items[run.index].node) +
                             " in the scene";
        // The OBJ holds the path in the scene alone: it is the curve to use.
        static const SvgComparison PICTURE = {"path in the scene, every frame",
                                              "its own path (its channels alone)", nullptr};
        // The second line, the item's own path with its caption, is passed only to the SVG and
        // HTML outputs.
        SecondLine own = {run.own, run.times, run.count, "own path", &PICTURE};
        for (const auto &output : outputs) {
            if (output.name != nullptr) {
                // The OBJ gets a single line and a single note, because it holds only the path in
                // the scene.
                int with_second = output.kind != OUTPUT_OBJ;
                std::vector<std::string> notes =
                    with_second ? world_notes(&run, output.kind == OUTPUT_HTML)
                                : std::vector<std::string>{"the path in the scene at " +
                                                           rate_words(run.rate) + " fps"};
                // Whatever has been printed is out before the file is written.
                fflush(stdout);
                // A failed output sets the status to 1, but the outputs after it are still tried.
                status |= !write_path_output(output.kind, output.name, run.world, run.count,
                                             run.times, source.c_str(), notes,
                                             with_second ? &own : nullptr, run.rate);
            }
        }
    }
    world_run_release(&run);
    return status;
}

int extract_world_item(const char *item, const char *scene_name, const char *out_name,
                       double rate) {
    WorldRun run;
    // Notes go to stdout here, beside the "wrote" report, since this command prints no points.
    int status = world_run_load(&run, item, scene_name, rate, 0, stdout);
    unsigned char *baked = nullptr;
    int64_t size = 0;
    int uneven = 0;
    // The bake runs only after a successful load, and a failed load keeps its own status.
    if (status == 0 &&
        !world_write_bake(&run.chain, run.times, run.count, &baked, &size, &uneven)) {
        fputs("skeilo-path: not enough memory for the baked motion\n", stderr);
        status = 1;
    }
    char reason[256] = "";
    // The motion file replaces any earlier file whole or not at all; `reason` holds the system's
    // or the tool's words.
    if (status == 0 && !write_whole_file(out_name, baked, size, reason, sizeof reason)) {
        print_terminal(stderr, "could not write file: %s: %s\n", out_name, reason);
        status = 1;
    }
    if (status == 0) {
        print_terminal(stdout, "wrote %s: ", out_name);
        print_item_words(stdout, &run.scene, run.index);
        printf(" as it moves in the scene, %d channels baked at %s frames a second, %d keys "
               "each, from time %s to %s\n",
               (int)WORLD_CHANNELS, rate_words(run.rate).c_str(), (int)run.count,
               time_words(run.times[0]).c_str(), time_words(run.times[run.count - 1]).c_str());
        print_host_settings(stdout, &run);
        // The bake sets `uneven` when the rotation and scale it writes can only approach the
        // item's axes in the scene.
        if (uneven) {
            printf("note: a parent scales it unevenly while it turns, so its axes in the scene "
                   "are not at right angles: channels 3 to 8 hold the nearest rotation and "
                   "scale a motion file can hold; its position, channels 0 to 2, is exact\n");
        }
    }
    heap_free(baked);
    // The run is released on every path, including a failed load, as world_run_load requires.
    world_run_release(&run);
    return status;
}
