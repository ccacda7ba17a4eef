/*
 * Keeps a fixed table of target rows, each holding a measure, a file, the measured text, the
 * target text and a verdict, then prints them to standard output or writes them as a Markdown
 * table headed by the machine's details. add_ratio_row sorts the per-round ratios into a Spread,
 * formats its median and range, and judges it against an upper limit before storing the row.
 * read_machine fills the core count, processor model, starting load average and date, but not
 * load_end, which write_markdown also prints, so read_load must fill that first.
 */
#include "bench/targets.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "bench/bench_options.h"
#include "bench/timing.h"

// The figures of one measure over the rounds. Ratios are taken round by round,
// so that the two sides of each come from the same moment; `low` and `high`
// are the second lowest and second highest of five rounds (the quartiles in
// general), `least` and `most` the extremes.
struct Spread {
    double median, low, high, least, most;
};

// count must be between 1 and MAX_ROUNDS. With five rounds, (5-1)/4 is 1, so low is sorted[1] and
// high is sorted[3]; with three rounds the index is 0, and low and high are the extremes.
static Spread spread_of(const double *values, int count) {
    double sorted[MAX_ROUNDS];
    std::copy(values, values + count, sorted);
    std::sort(sorted, sorted + count);
    Spread s;
    s.median = median(sorted, count);
    s.low = sorted[(count - 1) / 4];
    s.high = sorted[count - 1 - (count - 1) / 4];
    s.least = sorted[0];
    s.most = sorted[count - 1];
    return s;
}

// The margin of a miss. (Runs side by side with other work on this machine
// moved single ratios by a fifth and more between runs; the margin keeps such
// a move from turning "yes" into "NO".)
static const double MISS_MARGIN = 1.10;

// Met when the upper quartile is within the limit, missed only when the lower quartile exceeds it
// by more than the margin. With limit 2.0: high 1.9 gives MET, low 2.3 (over 2.2) gives MISSED,
// and low 2.1 with high 2.4 gives UNSURE.
static Verdict judge_at_most(const Spread &s, double limit) {
    if (s.high <= limit) {
        return MET;
    }
    return s.low > limit * MISS_MARGIN ? MISSED : UNSURE;
}

static const char *verdict_text(Verdict v) {
    return v == MET ? "yes" : v == MISSED ? "NO" : "unsure";
}

enum { MAX_ROWS = 64 };

struct TargetRow {
    char measure[64];
    char file[32];
    char measured[96];
    char target[32];
    Verdict verdict;
};

// Shared by add_row, print_target_rows and write_markdown, in the order the rows were added.
static TargetRow rows[MAX_ROWS];
static int row_count;

void add_row(const char *measure, const char *file, const char *measured, const char *target,
             Verdict verdict) {
    // Rows past MAX_ROWS are dropped without notice.
    if (row_count == MAX_ROWS) {
        return;
    }
    TargetRow *row = &rows[row_count++];
    // snprintf cuts each text to its field's size.
    snprintf(row->measure, sizeof row->measure, "%s", measure);
    snprintf(row->file, sizeof row->file, "%s", file);
    snprintf(row->measured, sizeof row->measured, "%s", measured);
    snprintf(row->target, sizeof row->target, "%s", target);
    row->verdict = verdict;
}

void add_ratio_row(const char *measure, const char *file, const double *ratios, int rounds,
                   double limit) {
    Spread s = spread_of(ratios, rounds);
    char measured[96];
    snprintf(measured, sizeof measured, "%.2fx (%.2f-%.2f)", s.median, s.least, s.most);
    char target[32];
    // %.2g keeps two significant digits, so 1.5 prints as "<= 1.5x" and 10 as "<= 10x".
    snprintf(target, sizeof target, "<= %.2gx", limit);
    add_row(measure, file, measured, target, judge_at_most(s, limit));
}

// counts is indexed by Verdict, so every verdict must lie below VERDICT_COUNT.
void print_target_rows(int counts[VERDICT_COUNT]) {
    for (int v = 0; v < VERDICT_COUNT; v++) {
        counts[v] = 0;
    }
    for (int i = 0; i < row_count; i++) {
        printf("%-48s %-18s %-36s %-18s %s\n", rows[i].measure, rows[i].file, rows[i].measured,
               rows[i].target, verdict_text(rows[i].verdict));
        counts[rows[i].verdict]++;
    }
}

void read_load(double *load) {
    load[0] = load[1] = load[2] = 0;
    FILE *loadavg = fopen("/proc/loadavg", "r");
    if (loadavg != nullptr) {
        if (fscanf(loadavg, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) {
            // A partly read line leaves all three values at zero rather than a mix.
            load[0] = load[1] = load[2] = 0;
        }
        fclose(loadavg);
    }
}

void read_machine(MachineInfo *info) {
    info->cores = sysconf(_SC_NPROCESSORS_ONLN);
    snprintf(info->model, sizeof info->model, "unknown");
    FILE *cpuinfo = fopen("/proc/cpuinfo", "r");
    if (cpuinfo != nullptr) {
        char line[512];
        while (fgets(line, sizeof line, cpuinfo) != nullptr) {
            if (strncmp(line, "model name", 10) == 0) {
                const char *colon = strchr(line, ':');
                if (colon != nullptr) {
                    // colon + 2 skips the colon and the space after it; the newline fgets kept is
                    // then cut off.
                    snprintf(info->model, sizeof info->model, "%s", colon + 2);
                    info->model[strcspn(info->model, "\n")] = '\0';
                }
                break;
            }
        }
        fclose(cpuinfo);
    }
    read_load(info->load_start);
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    strftime(info->date, sizeof info->date, "%Y-%m-%d %H:%M UTC", &utc);
}

// Returns 1 on success and 0 when the file cannot be opened or closing it fails.
int write_markdown(const char *name, const MachineInfo *machine, int rounds) {
    FILE *out = fopen(name, "w");
    if (out == nullptr) {
        return 0;
    }
    fprintf(out,
            "Last table, written by `bash bench/run.sh` on %s: %d round%s on %ld cores\n"
            "(%s), load average %.1f at the start and %.1f at the end. Each figure is\n"
            "the median of the ratios taken round by round, with their range; a target\n"
            "is met when three quarters of the rounds meet it, missed when three\n"
            "quarters miss it by more than a tenth, and unsure otherwise.\n\n",
            machine->date, rounds, rounds == 1 ? "" : "s", machine->cores, machine->model,
            machine->load_start[0], machine->load_end[0]);
    fprintf(out, "| measure | file | measured | target | met |\n|---|---|---|---|---|\n");
    for (int i = 0; i < row_count; i++) {
        fprintf(out, "| %s | %s | %s | %s | %s |\n", rows[i].measure, rows[i].file,
                rows[i].measured, rows[i].target, verdict_text(rows[i].verdict));
    }
    return fclose(out) == 0;
}
