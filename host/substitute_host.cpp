#include "host/substitute_host.h"

#include <stdio.h>

#include "formats/point_format.h"
#include "include/module_identity.h"

// Set by substitute_host_select; every service callback reads it, since their signatures carry no
// host.
static SubstituteHost *current_host = nullptr;

// The id of the n-th point added (from 1): distinct, never dereferenced, and
// never null.
static const uintptr_t POINT_ID_BASE = 0x10000;
// Point n gets id 0x10000 + 16n, so p1 is 0x10010 and the base itself is never an id.
static const uintptr_t POINT_ID_STEP = 16;

// --- Log formatting ---------------------------------------------------------

// `text` in quotes, with quotes, backslashes and bytes outside printable
// ASCII escaped; a null text as null.
static std::string escaped_quote(const char *text) {
    if (text == nullptr) {
        return "null";
    }
    std::string out = "\"";
    for (const char *p = text; *p != '\0'; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

// Coordinates are logged through format_number, the point-format helper, not through printf.
static std::string number(double value) {
    char text[NUMBER_TEXT_SIZE];
    format_number(text, value);
    return text;
}

static std::string integer(long long value) {
    char text[32];
    snprintf(text, sizeof text, "%lld", value);
    return text;
}

// The value is printed as unsigned, so a negative tag appears as its 64-bit two's-complement
// pattern, not with a minus sign.
static std::string hex(long long value) {
    char text[32];
    snprintf(text, sizeof text, "0x%llx", (unsigned long long)value);
    return text;
}

// The panel is known by its address: a handle equal to &panel_token is "panel" while open and
// "stale" after destroy; any other handle is "other".
static std::string panel_name(const SubstituteHost *host, LWXPanelID panel) {
    if (panel != (LWXPanelID)&host->panel_token) {
        return "other";
    }
    return host->panel_open ? "panel" : "stale";
}

// The edit's state is the host itself (set in substitute_host_reset); it is "stale" once done has
// closed the edit.
static std::string state_name(const SubstituteHost *host, void *state) {
    if (state != (void *)host) {
        return "other";
    }
    return host->edit_open ? "state" : "stale";
}

// Only whether a callback was given is logged, so the log holds no addresses.
static std::string pointer_slot(const void *p) {
    return p == nullptr ? "null" : "func";
}

// Id/text/text entries up to the terminating entry (id 0). A terminator
// whose texts are not null is shown too, so that the log tells it apart.
enum { MAX_LIST_ENTRIES = 16, MAX_HINT_TOKENS = 64 };

// The fields callback lets one walk serve both controls and data descriptions. Example:
// {1,"A","x"},{0,null,null} logs as [1 "A" "x"]. Sixteen entries with no terminator end in "
// ...]".
template <typename Entry, typename Fields>
static std::string entry_list(const Entry *entries, Fields fields) {
    if (entries == nullptr) {
        return "null";
    }
    std::string out = "[";
    for (int i = 0; i < MAX_LIST_ENTRIES; i++) {
        uint32_t id = 0;
        const char *a = nullptr;
        const char *b = nullptr;
        fields(&entries[i], &id, &a, &b);
        if (id == 0 && a == nullptr && b == nullptr) {
            return out + "]";
        }
        if (i > 0) {
            out += ' ';
        }
        out += integer(id) + " " + escaped_quote(a) + " " + escaped_quote(b);
        // Example: a terminator {0,"B",null} after the entry above logs as [1 "A" "x" 0 "B" null].
        if (id == 0) {
            return out + "]";
        }
    }
    return out + " ...]";
}

// A hint list is a sequence of groups ended by a 0 in place of a tag. Each
// group is a tag, the id it applies to (0 for the panel itself), its
// arguments, and a 0. The title tag's arguments are texts.
static std::string hint_list(const LWXPanelHint *hints) {
    // Example: tokens t, 3, 7, 0, 0 log as [hex(t) 3 7 0 0]: the tag, its id, one argument, the
    // group's 0, then the list's final 0.
    if (hints == nullptr) {
        return "null";
    }
    std::string out = "[";
    int i = 0;
    while (i < MAX_HINT_TOKENS) {
        LWXPanelHint tag = hints[i++];
        if (i > 1) {
            out += ' ';
        }
        if (tag == 0) {
            out += "0";
            return out + "]";
        }
        out += hex(tag);
        // The 64-token cap bounds the walk when a list has no final 0; the log then ends in "
        // ...]".
        if (i >= MAX_HINT_TOKENS) {
            break;
        }
        out += " " + integer(hints[i++]);
        while (i < MAX_HINT_TOKENS) {
            LWXPanelHint arg = hints[i++];
            if (arg == 0) {
                out += " 0";
                break;
            }
            // Only the title tag's arguments are read as text pointers; every other tag's
            // arguments are shown as numbers.
            if (tag == HINT_TAG_TITLE) {
                out += " " + escaped_quote((const char *)arg);
            } else {
                out += " " + integer(arg);
            }
        }
    }
    return out + " ...]";
}

// Point ids are made from the point's place in the list (see addPoint), so
// the name of an id is found without a search: the curve of a million points
// is logged in linear time.
static LWPntID point_id(size_t n) {
    // Because n counts from 1, no id equals POINT_ID_BASE, which point_number relies on to reject
    // the base.
    return (LWPntID)(POINT_ID_BASE + POINT_ID_STEP * n);
}

// The place (from 1) of the point whose id addPoint returned as `id`, or 0
// when no addPoint of the run returned it.
static size_t point_number(const SubstituteHost *host, LWPntID id) {
    // Example: 0x10030 is 0x30 past the base, a multiple of 16, so n = 3, accepted only once three
    // points are added. Null and the base fail the first test.
    uintptr_t value = (uintptr_t)id;
    if (value > POINT_ID_BASE && (value - POINT_ID_BASE) % POINT_ID_STEP == 0) {
        uintptr_t n = (value - POINT_ID_BASE) / POINT_ID_STEP;
        if (n <= host->points_added) {
            return n;
        }
    }
    return 0;
}

static std::string point_id_name(const SubstituteHost *host, LWPntID id) {
    size_t n = point_number(host, id);
    if (n > 0) {
        return "p" + integer((long long)n);
    }
    // "?" marks an id that is not null but that no addPoint of this run returned.
    return id == nullptr ? "null" : "?";
}

// Adds a line to the call log, when the script keeps one. The calls made once
// per point test keep_log themselves, before they build their text.
static void log_call(SubstituteHost *host, const std::string &line) {
    if (host->script.keep_log) {
        host->log.push_back(line);
    }
}

// --- Message service -----------------------------------------------------

static void message_error(const char *text, const char *text2) {
    // Only text becomes the shown message, empty when null; text2 appears in the log only.
    SubstituteHost *host = current_host;
    log_call(host, "error " + escaped_quote(text) + " " + escaped_quote(text2));
    host->messages.push_back(text == nullptr ? std::string() : std::string(text));
}

// --- XPanel ---------------------------------------------------------------

static void control_fields(const LWXPanelControl *e, uint32_t *id, const char **a, const char **b) {
    *id = e->cid;
    *a = e->label;
    *b = e->ctrlclass;
}

// Data descriptions give entry_list their vid, name and datatype, as controls give cid, label and
// class.
static void data_fields(const LWXPanelDataDesc *e, uint32_t *id, const char **a, const char **b) {
    *id = e->vid;
    *a = e->name;
    *b = e->datatype;
}

// Every panel is the one address &panel_token, so a second create before destroy returns the same
// handle while panels_created counts both.
static LWXPanelID xpanel_create(int type, LWXPanelControl *controls) {
    SubstituteHost *host = current_host;
    log_call(host, "create " + integer(type) + " " + entry_list(controls, control_fields));
    // With create_fails the call is still logged, but no counter moves and the module gets null.
    if (host->script.create_fails) {
        return nullptr;
    }
    host->panels_created++;
    host->panel_open = true;
    // A new panel starts with no formSet value, so form_value shows only what was set on it.
    host->form_value.clear();
    return (LWXPanelID)&host->panel_token;
}

static void xpanel_destroy(LWXPanelID panel) {
    SubstituteHost *host = current_host;
    log_call(host, "destroy " + panel_name(host, panel));
    // Only the first destroy of an open panel counts; a repeat, or a foreign handle, is logged and
    // otherwise ignored.
    if (panel == (LWXPanelID)&host->panel_token && host->panel_open) {
        host->panel_open = false;
        host->panels_destroyed++;
        // The text formGet gave out dies with the panel: spoil it, so that a
        // module reading it afterwards gets a different name.
        for (size_t i = 0; i + 1 < host->answer_text.size(); i++) {
            host->answer_text[i] = '#';
        }
    }
}

static void xpanel_describe(LWXPanelID panel, LWXPanelDataDesc *data, void *get, void *set) {
    SubstituteHost *host = current_host;
    log_call(host, "describe " + panel_name(host, panel) + " " + entry_list(data, data_fields) +
                       " " + pointer_slot(get) + " " + pointer_slot(set));
}

static void xpanel_hint(LWXPanelID panel, LWXPanelItemID id, LWXPanelHint *hints) {
    SubstituteHost *host = current_host;
    log_call(host, "hint " + panel_name(host, panel) + " " + integer(id) + " " + hint_list(hints));
}

// Each call copies the script's answer into answer_text, with a terminator, and hands out that
// buffer, which xpanel_destroy later spoils in place. The id is logged but not checked;
// answer_null makes every call return null.
static void *xpanel_form_get(LWXPanelID panel, LWXPanelItemID id) {
    SubstituteHost *host = current_host;
    log_call(host, "formGet " + panel_name(host, panel) + " " + integer(id));
    if (host->script.answer_null) {
        return nullptr;
    }
    const std::string &answer = host->script.answer;
    host->answer_text.assign(answer.begin(), answer.end());
    host->answer_text.push_back('\0');
    return host->answer_text.data();
}

static void xpanel_form_set(LWXPanelID panel, LWXPanelItemID id, void *value) {
    SubstituteHost *host = current_host;
    log_call(host, "formSet " + panel_name(host, panel) + " " + integer(id) + " " +
                       escaped_quote((const char *)value));
    // The value is read as text; null stores an empty string.
    host->form_value = value == nullptr ? std::string() : std::string((const char *)value);
}

static int xpanel_post(LWXPanelID panel) {
    SubstituteHost *host = current_host;
    log_call(host, "post " + panel_name(host, panel));
    // post_result is returned as scripted; --cancel sets it to 0.
    return host->script.post_result;
}

// --- Mesh edit --------------------------------------------------------------

// Notes a call on an edit that is not open: another state, or the edit after
// its done. Returns whether the edit was open.
static bool edit_is_open(SubstituteHost *host, void *state, const char *call) {
    // The state must be the pointer reset put in edit.state, and the call must fall between
    // editBegin and done.
    if (state == (void *)host && host->edit_open) {
        return true;
    }
    host->faults.push_back(std::string(call) + " on an edit that is not open");
    return false;
}

static void edit_done(void *state, int error, int selm) {
    SubstituteHost *host = current_host;
    log_call(host, "done " + state_name(host, state) + " " + integer(error) + " " + integer(selm));
    // A second done, or one without editBegin, adds a fault and leaves edits_done unchanged.
    if (edit_is_open(host, state, "done")) {
        host->edit_open = false;
        host->edits_done++;
    }
}

static LWPntID edit_add_point(void *state, double *xyz) {
    SubstituteHost *host = current_host;
    // A point on a closed edit is noted as a fault but still added and given an id, so the rest of
    // the run is recorded.
    edit_is_open(host, state, "addPoint");
    // Tested here rather than left to log_call, so a run without a log formats no numbers per
    // point.
    if (host->script.keep_log) {
        log_call(host, "addPoint " + state_name(host, state) + " " + number(xyz[0]) + " " +
                           number(xyz[1]) + " " + number(xyz[2]));
    }
    // points_added rises before the id is made, so the first point is number 1, id 0x10010.
    host->points_added++;
    LWPntID id = point_id(host->points_added);
    // With a sink the point is passed on and not stored, so memory does not grow with the point
    // count.
    if (host->script.point_sink != nullptr) {
        host->script.point_sink(host->script.point_sink_context, xyz);
        return id;
    }
    RecordedPoint point;
    point.xyz[0] = xyz[0];
    point.xyz[1] = xyz[1];
    point.xyz[2] = xyz[2];
    point.id = id;
    host->points.push_back(point);
    return id;
}

static void *edit_add_curve(void *state, const char *surface, int count, const LWPntID *points,
                            int flags) {
    SubstituteHost *host = current_host;
    edit_is_open(host, state, "addCurve");
    // A null list or a count of 0 or less skips the check; only the first unknown id is reported,
    // so a curve through many foreign ids adds one fault.
    for (int i = 0; points != nullptr && i < count; i++) {
        if (point_number(host, points[i]) == 0) {
            host->faults.push_back("addCurve through an id that no addPoint returned");
            break;
        }
    }
    host->curve_calls++;
    // Each addCurve overwrites the previous count and ids; curve_calls tells how many there were.
    host->curve_count = count;
    host->curve_ids_null = points == nullptr;
    host->curve_ids.clear();
    // Ids are copied only when points are stored too, so with a sink curve_ids stays empty.
    if (points != nullptr && count > 0 && host->script.point_sink == nullptr) {
        host->curve_ids.assign(points, points + count);
    }
    // Without a log, the names of a long curve's ids are never built.
    if (!host->script.keep_log) {
        return nullptr;
    }
    std::string ids = "null";
    if (points != nullptr) {
        ids = "[";
        for (int i = 0; i < count; i++) {
            ids += (i > 0 ? " " : "") + point_id_name(host, points[i]);
        }
        ids += "]";
    }
    log_call(host, "addCurve " + state_name(host, state) + " " + escaped_quote(surface) + " " +
                       integer(count) + " " + ids + " " + integer(flags));
    return nullptr;
}

static MeshEditOp *command_edit_begin(int pntBuf, int polBuf, int select) {
    SubstituteHost *host = current_host;
    // editBegin again while the edit is open returns the same edit and counts twice, with no
    // fault.
    log_call(host, "editBegin " + integer(pntBuf) + " " + integer(polBuf) + " " + integer(select));
    if (host->script.edit_fails) {
        return nullptr;
    }
    host->edits_begun++;
    host->edit_open = true;
    return &host->edit;
}

// --- The host ---------------------------------------------------------------

void substitute_host_reset(SubstituteHost *host, const SubstituteScript &script) {
    *host = SubstituteHost();
    // The assignment above has already cleared counters, log, points and faults; the script is
    // taken as given.
    host->script = script;

    // Each table is value-initialised first, so every function the host does not fill in is null.
    host->message_funcs = LWMessageFuncs();
    host->message_funcs.error = message_error;

    host->xpanel_funcs = LWXPanelFuncs();
    host->xpanel_funcs.create = xpanel_create;
    host->xpanel_funcs.destroy = xpanel_destroy;
    host->xpanel_funcs.describe = xpanel_describe;
    host->xpanel_funcs.hint = xpanel_hint;
    host->xpanel_funcs.formGet = xpanel_form_get;
    host->xpanel_funcs.formSet = xpanel_form_set;
    host->xpanel_funcs.post = xpanel_post;

    host->command = LWModCommand();
    host->command.editBegin = command_edit_begin;

    host->edit = MeshEditOp();
    // The host's own address is the edit state that state_name and edit_is_open look for.
    host->edit.state = host;
    host->edit.done = edit_done;
    host->edit.addPoint = edit_add_point;
    host->edit.addCurve = edit_add_curve;
}

// Must name the host before the module calls any service; substitute_host_run does this first.
void substitute_host_select(SubstituteHost *host) {
    current_host = host;
}

void *substitute_global(const char *serviceName, int useMode) {
    SubstituteHost *host = current_host;
    log_call(host, "lookup " + escaped_quote(serviceName) + " " + integer(useMode));
    // A null name is logged as null and matches no service; a service the script leaves out
    // returns null.
    std::string name = serviceName == nullptr ? std::string() : std::string(serviceName);
    if (name == SERVICE_MESSAGES && host->script.offer_messages) {
        return &host->message_funcs;
    }
    if (name == SERVICE_XPANEL && host->script.offer_xpanel) {
        return &host->xpanel_funcs;
    }
    if (name == SERVICE_SURFACE && host->script.offer_surface) {
        // The surface service hands out only the address of surface_token.
        return &host->surface_token;
    }
    return nullptr;
}

int substitute_host_run(SubstituteHost *host, ActivateFunc activate, int version) {
    substitute_host_select(host);
    // The module gets substitute_global as its service lookup, the host's command and a null last
    // argument; its return value is the run's result.
    return activate(version, substitute_global, &host->command, nullptr);
}

std::string substitute_host_log_text(const SubstituteHost *host) {
    std::string text;
    for (const std::string &line : host->log) {
        text += line;
        // A LF follows every line, the last included, so an empty log gives empty text.
        text += '\n';
    }
    return text;
}
