// Running the command-line programs from the tests, and reading files back.
#ifndef SKEILO_TEST_TOOL_RUN_H
#define SKEILO_TEST_TOOL_RUN_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

#include "tests/temp_file.h"

// The whole file, or the empty text when it cannot be opened.
inline std::string read_file(const std::string &name) {
    std::string text;
    FILE *in = fopen(name.c_str(), "rb");
    if (in == nullptr) {
        return text;
    }
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    fclose(in);
    return text;
}

// Runs `command` through the shell; its stdout and stderr go to files in `dir`.
struct RunResult {
    int status;
    std::string out;
    std::string err;
};

inline RunResult run(const TempDir &dir, const std::string &command) {
    std::string out = dir.file("run.out");
    std::string err = dir.file("run.err");
    std::string line = command + " >'" + out + "' 2>'" + err + "' </dev/null";
    int raw = system(line.c_str());
    RunResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

#endif
