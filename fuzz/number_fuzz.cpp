// libFuzzer target: see check_number in input_checks.h.
#include <stdio.h>
#include <stdlib.h>

#include "testkit/input_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string failure = check_number(data, size);
    // Any non-empty text is the reason a check failed; abort then turns it into a crash the fuzzer
    // records.
    if (!failure.empty()) {
        fprintf(stderr, "number: %s\n", failure.c_str());
        abort();
    }
    return 0;
}
