// The table's targets: each a row with the measure, the file, the figure
// measured, the target and the verdict, judged so that a loaded machine does
// not flip it from one run to the next; and the machine the table was made
// on. Printed at the end of the table and written as Markdown for the README.
#ifndef SKEILO_BENCH_TARGETS_H
#define SKEILO_BENCH_TARGETS_H

// A target is met when three quarters of the rounds meet it, missed when
// three quarters miss it by more than a tenth, and otherwise unsure.
enum Verdict { MET, UNSURE, MISSED, VERDICT_COUNT };

// Adds a row with a figure and a verdict of its own.
void add_row(const char *measure, const char *file, const char *measured, const char *target,
             Verdict verdict);

// Adds a ratio row judged against "<= limit" from the ratios of the rounds,
// each taken within one round: their median and their range.
void add_ratio_row(const char *measure, const char *file, const double *ratios, int rounds,
                   double limit);

// Prints the rows and counts their verdicts into `counts`.
void print_target_rows(int counts[VERDICT_COUNT]);

struct MachineInfo {
    long cores;
    char model[256];
    double load_start[3];
    double load_end[3];
    char date[64];
};

// The machine's cores, CPU, load and the date, at the start of the table.
void read_machine(MachineInfo *info);

// The load averages of the last 1, 5 and 15 minutes (zeros when unknown).
void read_load(double *load);

// Writes the target table as Markdown, for the README. Returns 0 when the
// file could not be written.
int write_markdown(const char *name, const MachineInfo *machine, int rounds);

#endif
