/*
 * Launches the benchmarked programs through time_program, writing each runner's output to
 * out_dir/native-NAME.txt or out_dir/wine-NAME.txt. same_outputs then compares that pair of files
 * byte for byte.
 */
#include "bench/programs.h"

#include <stdio.h>
#include <string.h>

#include "bench/timing.h"

double time_native_runner(const Programs *programs, const char *file, const char *name) {
    char out[1200];
    snprintf(out, sizeof out, "%s/native-%s.txt", programs->out_dir, name);
    char *argv[] = {const_cast<char *>(programs->host_tool), const_cast<char *>(file), nullptr};
    return time_program(argv, out);
}

double time_wine_runner(const Programs *programs, const char *file, const char *name) {
    char out[1200];
    snprintf(out, sizeof out, "%s/wine-%s.txt", programs->out_dir, name);
    // Wine runs host64 with the arguments --module MODULE64 FILE.
    char module_arg[] = "--module";
    char *argv[] = {const_cast<char *>(programs->wine),
                    const_cast<char *>(programs->host64),
                    module_arg,
                    const_cast<char *>(programs->module64),
                    const_cast<char *>(file),
                    nullptr};
    return time_program(argv, out);
}

double time_path_tool(const Programs *programs, const char *file) {
    char *argv[] = {const_cast<char *>(programs->path_tool), const_cast<char *>(file), nullptr};
    return time_program(argv, "/dev/null");
}

int same_outputs(const Programs *programs, const char *name) {
    char a[1200], b[1200];
    snprintf(a, sizeof a, "%s/native-%s.txt", programs->out_dir, name);
    snprintf(b, sizeof b, "%s/wine-%s.txt", programs->out_dir, name);
    FILE *fa = fopen(a, "rb");
    FILE *fb = fopen(b, "rb");
    // A missing file makes the outputs differ.
    int same = fa != nullptr && fb != nullptr;
    static char ba[1 << 16], bb[1 << 16];
    // Both files are read in 64 KiB chunks. A length or byte mismatch ends the loop with 0, and
    // two empty reads together end it with 1.
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa);
        size_t nb = fread(bb, 1, sizeof bb, fb);
        same = na == nb && memcmp(ba, bb, na) == 0;
        if (na == 0) {
            break;
        }
    }
    if (fa != nullptr) {
        fclose(fa);
    }
    if (fb != nullptr) {
        fclose(fb);
    }
    return same;
}
