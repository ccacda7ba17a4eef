// libFuzzer target: the whole command on arbitrary bytes as the motion file,
// checked by check_whole_run_bytes (run_check.h).
#include <stdio.h>
#include <stdlib.h>

#include "testkit/run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RunCheckOptions options;
    // A small heap keeps every run quick (at most 1024 keys a channel) and
    // makes refused key arrays common.
    options.block_cap = 16384;
    options.direct_count_limit = 4000000;
    options.fault_runs = 6;
    std::string failure = check_whole_run_bytes(data, size, options, nullptr);
    if (!failure.empty()) {
        fprintf(stderr, "whole_run:\n%s", failure.c_str());
        abort();
    }
    return 0;
}
