/*
 * Parses the benchmark's command line into BenchOptions in three tries: first a file mode of
 * exactly two arguments, then --scenes with an optional round count, and otherwise the full run,
 * whose options may come in any order around one data directory. Each parser returns 1 when the
 * options are complete, else 0.
 */
#include "bench/bench_options.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

const char BENCH_USAGE[] =
    "usage: skeilo-bench [--rounds R] [--markdown OUT.md] --path-tool SKEILO_PATH\n"
    "                    --host-tool SKEILO_HOST [--wine WINE64 HOST64_EXE MODULE64]\n"
    "                    --out DIR DATA_DIR\n"
    "       skeilo-bench --scenes [--rounds R]\n"
    "       skeilo-bench --peak FILE | --file FILE | --count FILE\n";

// A round count: a whole decimal number from 1 to MAX_ROUNDS, else 0.
static int round_count(const char *text) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    // Rejects overflow, empty or partly numeric text and anything outside 1 to MAX_ROUNDS: "12x"
    // and "0" both give 0, which the callers treat as failure.
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > MAX_ROUNDS) {
        return 0;
    }
    return (int)value;
}

// The modes on one file: exactly the mode's option and the file.
static int parse_file_mode(int argc, char *const *argv, BenchOptions *options) {
    static const struct {
        const char *option;
        BenchMode mode;
    } FILE_MODES[] = {{"--count", BENCH_COUNT}, {"--peak", BENCH_PEAK}, {"--file", BENCH_FILE}};
    if (argc != 3) {
        return 0;
    }
    for (const auto &file_mode : FILE_MODES) {
        if (strcmp(argv[1], file_mode.option) == 0) {
            options->mode = file_mode.mode;
            options->file = argv[2];
            return 1;
        }
    }
    return 0;
}

// After --scenes: --rounds R or nothing.
static int parse_scenes_mode(int argc, char *const *argv, BenchOptions *options) {
    options->mode = BENCH_SCENES;
    // A bare --scenes keeps the round count already in options; --scenes --rounds R takes R; any
    // other argument count sets 0, so parsing fails.
    if (argc == 4 && strcmp(argv[2], "--rounds") == 0) {
        options->rounds = round_count(argv[3]);
    } else if (argc != 2) {
        options->rounds = 0;
    }
    return options->rounds >= 1;
}

int parse_bench_options(int argc, char *const *argv, BenchOptions *options) {
    if (parse_file_mode(argc, argv, options)) {
        return 1;
    }
    if (argc >= 2 && strcmp(argv[1], "--scenes") == 0) {
        return parse_scenes_mode(argc, argv, options);
    }
    Programs *programs = &options->programs;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        int left = argc - 1 - i;
        // Each option moves i past its values, and left makes sure those values exist; an option
        // missing its value falls to the last branch and fails.
        if (strcmp(arg, "--rounds") == 0 && left >= 1) {
            options->rounds = round_count(argv[++i]);
        } else if (strcmp(arg, "--markdown") == 0 && left >= 1) {
            options->markdown = argv[++i];
        } else if (strcmp(arg, "--path-tool") == 0 && left >= 1) {
            programs->path_tool = argv[++i];
        } else if (strcmp(arg, "--host-tool") == 0 && left >= 1) {
            programs->host_tool = argv[++i];
        } else if (strcmp(arg, "--out") == 0 && left >= 1) {
            programs->out_dir = argv[++i];
        } else if (strcmp(arg, "--wine") == 0 && left >= 3) {
            programs->wine = argv[++i];
            programs->host64 = argv[++i];
            programs->module64 = argv[++i];
        } else if (arg[0] != '-' && options->data_dir == nullptr) {
            options->data_dir = arg;
        } else {
            return 0;
        }
    }
    // A bad --rounds value only shows up here, as a round count of 0; --markdown and --wine stay
    // optional.
    return options->data_dir != nullptr && options->rounds >= 1 && programs->path_tool != nullptr &&
           programs->host_tool != nullptr && programs->out_dir != nullptr;
}
