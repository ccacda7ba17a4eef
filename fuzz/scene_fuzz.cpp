// libFuzzer target: see check_scene in scene_check.h.
#include <stdio.h>
#include <stdlib.h>

#include "testkit/scene_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string failure = check_scene(data, size);
    if (!failure.empty()) {
        // Unlike the envelope and number targets, the reason starts on its own line and gets no
        // trailing newline.
        fprintf(stderr, "scene:\n%s", failure.c_str());
        abort();
    }
    return 0;
}
