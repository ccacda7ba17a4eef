// The form that asks for the motion file: one file-name field, "mot file",
// which starts at "none" on every call.
#include "shell/shell.h"

#include "platform/text.h"

// The length of `text` when it fits a FILE_NAME_SIZE buffer with its
// terminator, or -1. Never looks further than the buffer could hold, so an
// overlong host text is refused without being read to its end.
static int32_t fitting_name_length(const char *text) {
    for (int32_t i = 0; i < FILE_NAME_SIZE; i++) {
        if (text[i] == '\0') {
            return i;
        }
    }
    return -1;
}

int32_t request_motion_file(const LWXPanelFuncs *xpanel, char *name) {
    // The lists stay valid until the panel is destroyed below.
    LWXPanelControl controls[2] = {
        {FILE_CONTROL_ID, "mot file", "sFileName"},
        {0, nullptr, nullptr},
    };
    LWXPanelDataDesc data[2] = {
        {FILE_CONTROL_ID, "mot file", "string"},
        {0, nullptr, nullptr},
    };
    char title[] = "zarnu_skeilo";
    char initial[] = "none";
    LWXPanelHint hints[8] = {
        HINT_TAG_TITLE,
        0,
        reinterpret_cast<LWXPanelHint>(title),
        0,
        HINT_TAG_CONTROL,
        FILE_CONTROL_ID,
        0,
        0,
    };

    LWXPanelID panel = xpanel->create(LWXP_FORM, controls);
    if (panel == nullptr) {
        return 0;
    }
    xpanel->describe(panel, data, nullptr, nullptr);
    xpanel->hint(panel, 0, hints);
    xpanel->formSet(panel, FILE_CONTROL_ID, initial);

    int32_t result = xpanel->post(panel);
    if (result != 0) {
        // The text belongs to the panel: copy it before the panel goes. A
        // missing text is the empty name, which the open then refuses.
        const char *chosen = static_cast<const char *>(xpanel->formGet(panel, FILE_CONTROL_ID));
        if (chosen == nullptr) {
            chosen = "";
        }
        if (fitting_name_length(chosen) < 0) {
            result = 0;
        } else {
            text_copy(name, FILE_NAME_SIZE, chosen);
        }
    }
    xpanel->destroy(panel);
    return result;
}
