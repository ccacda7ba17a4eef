// One run of the command: look up the services, ask for the file, read it,
// merge the channels, add the points and the curve, release what was made.
//
// Nothing survives a run. The run holds at most the key arrays of the three
// channels and the path array; both are released here on every way out that
// made them, the path first.
#include "shell/shell.h"

#include "include/module_identity.h"
#include "path/curve_output.h"
#include "platform/heap.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/text.h"
#include "platform/text_stream.h"

static void show_error(const LWMessageFuncs *message, const char *text) {
    if (message == nullptr) {
        return;
    }
    char buffer[MESSAGE_SIZE];
    if (text_copy(buffer, sizeof buffer, text)) {
        message->error(buffer, nullptr);
    }
}

int activate_command(int version, GlobalFunc global, void *local, void *serverData) {
    (void)version;
    (void)serverData;

    // All three look-ups come first, every run anew; only the last two are
    // required.
    const LWMessageFuncs *message =
        static_cast<const LWMessageFuncs *>(global(SERVICE_MESSAGES, GFUSE_TRANSIENT));
    const LWXPanelFuncs *xpanel =
        static_cast<const LWXPanelFuncs *>(global(SERVICE_XPANEL, GFUSE_TRANSIENT));
    const void *surface = global(SERVICE_SURFACE, GFUSE_TRANSIENT);
    if (xpanel == nullptr || surface == nullptr) {
        return AFUNC_BADGLOBAL;
    }

    char name[FILE_NAME_SIZE];
    if (request_motion_file(xpanel, name) == 0) {
        return AFUNC_OK;
    }
    // "none" is the field's initial value: confirmed without a choice.
    if (text_equal(name, "none")) {
        return AFUNC_OK;
    }

    TextStream stream;
    if (!text_stream_open(&stream, name)) {
        show_error(message, "could not open file");
        return AFUNC_OK;
    }
    MotionTracks tracks = read_motion_file(&stream);
    text_stream_close(&stream);

    PathPoint *points = nullptr;
    int32_t count = 0;
    if (resample_path(&tracks, &points, &count)) {
        emit_path_curve(static_cast<LWModCommand *>(local), points, count);
    }

    if (points != nullptr) {
        heap_free(points);
    }
    release_motion_tracks(&tracks);
    return AFUNC_OK;
}
