// libFuzzer target: the account (--explain and the picture's notes) of
// arbitrary bytes, read as a motion file and, when they are a scene, with
// the scene's items. The report must end with its verdict, and neither it
// nor a note may hold a control character other than its newlines: what the
// file holds is shown escaped.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "account/account.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "scene/scene.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"

namespace {

void fail(const char *what, const std::string &text) {
    fprintf(stderr, "account: %s\n%s\n", what, text.c_str());
    abort();
}

// Whether `text` holds a control character other than `allowed`.
bool has_control(const std::string &text, char allowed) {
    for (unsigned char c : text) {
        if ((c < 0x20 && c != (unsigned char)allowed) || c == 0x7f) {
            return true;
        }
    }
    return false;
}

std::string report_of(const FileAccount *account) {
    return written_by([account](FILE *out) { account_print(account, out); });
}

void check_account(const char *path, const uint8_t *data, size_t size) {
    FileAccount *account = account_start(path);
    if (account == nullptr) {
        fail("the file could not be opened", path);
    }
    static TextStream stream;
    text_stream_attach_memory(&stream, data, (int64_t)size);
    MotionTracks tracks = read_motion_file_observed(&stream, account_observer(account));
    PathPoint *points = nullptr;
    int32_t count = 0;
    int made = resample_path(&tracks, &points, &count);
    account_finish(account, &tracks, points, count, made);
    if (account_is_scene(account)) {
        Scene scene;
        if (scene_scan(&scene, data, (int64_t)size) == SCENE_OK) {
            account_assign_items(account, &scene);
        }
        scene_release(&scene);
    }
    std::string report = report_of(account);
    size_t verdict = report.rfind("\nVerdict: ");
    if (verdict == std::string::npos || report.back() != '\n' ||
        report.find('\n', verdict + 1) != report.size() - 1) {
        fail("the report does not end with its verdict", report);
    }
    if (has_control(report, '\n')) {
        fail("a control character in the report", report);
    }
    for (const std::string &warning : account_warnings(account)) {
        if (warning.empty() || has_control(warning, '\0')) {
            fail("an empty note or a control character in one", warning);
        }
    }
    account_free(account);
    heap_free(points);
    release_motion_tracks(&tracks);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The account opens the file by its name; the reader reads the same
    // bytes from memory.
    static std::string path = "/tmp/skeilo-account-fuzz-" + std::to_string(getpid());
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        fail("the input could not be written", path);
    }
    // A host's heap refuses what it cannot hold: no key array above 16 KiB.
    CheckedHeap heap;
    heap.cap = 16384;
    checked_heap_install(&heap);
    check_account(path.c_str(), data, size);
    std::string faults = checked_heap_finish(&heap);
    if (!faults.empty()) {
        fail("heap faults", faults);
    }
    return 0;
}
