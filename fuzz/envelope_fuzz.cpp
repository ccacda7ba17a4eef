// libFuzzer target: see check_envelope in envelope_check.h.
#include <stdio.h>
#include <stdlib.h>

#include "testkit/envelope_check.h"

// An empty string means every check passed; otherwise the reason is printed and abort reports the
// input as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string failure = check_envelope(data, size);
    if (!failure.empty()) {
        fprintf(stderr, "envelope: %s\n", failure.c_str());
        abort();
    }
    return 0;
}
