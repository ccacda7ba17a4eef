// The programs the table times as processes of their own: the preview tool,
// the native runner and the 64-bit module under Wine.
#ifndef SKEILO_BENCH_PROGRAMS_H
#define SKEILO_BENCH_PROGRAMS_H

struct Programs {
    const char *path_tool; // skeilo-path
    const char *host_tool; // the native skeilo-host
    const char *wine;      // wine64, or null: no Wine rows
    const char *host64;    // skeilo-host64.exe
    const char *module64;  // zarnu_skeilo64.p
    const char *out_dir;   // where the runners' outputs go
};

// The runners on `file`, output to a file after `name` in the output folder.
// Each returns its time, or a negative number when it failed.
double time_native_runner(const Programs *programs, const char *file, const char *name);
double time_wine_runner(const Programs *programs, const char *file, const char *name);

// `skeilo-path FILE`, every point printed (to /dev/null).
double time_path_tool(const Programs *programs, const char *file);

// 1 when the two runners' outputs on `name` are the same bytes.
int same_outputs(const Programs *programs, const char *name);

#endif
