// A substitute for the Modeler host, for tests and the skeilo-host runner.
// It offers exactly the services the command uses, answers from a script and
// records every call the module makes, with its arguments, in one ordered
// log. The lists the module passes (controls, data description, hints, point
// ids) are copied into the record at the call, so a module that frees or
// reuses them early cannot change what was recorded.
//
// GlobalFunc and editBegin carry no context, so one host is current at a
// time (substitute_host_run makes it so). This is a test tool: it uses the
// standard library freely.
#ifndef SKEILO_SUBSTITUTE_HOST_H
#define SKEILO_SUBSTITUTE_HOST_H

#include <stdint.h>

#include <string>
#include <vector>

#include "include/host_interface.h"

// How the host answers.
struct SubstituteScript {
    bool offer_messages = true;  // "Info Messages 2"
    bool offer_xpanel = true;    // "LWXPanel"
    bool offer_surface = true;   // "Surface Functions 4"
    bool create_fails = false;   // create returns null
    int post_result = 1;         // 0 cancels the form
    bool answer_null = false;    // formGet returns null
    std::string answer = "none"; // the text formGet returns
    bool edit_fails = false;     // editBegin returns null
    // Record the call log. A run of a million points writes a line of text
    // per point; the runner turns this off unless its log is asked for.
    bool keep_log = true;
    // When set, each point addPoint receives goes here, in order, and is not
    // recorded in `points`, nor are the curve's ids in `curve_ids`: the
    // runner prints points as they come and keeps no copy of a large path.
    void (*point_sink)(void *context, const double *xyz) = nullptr;
    void *point_sink_context = nullptr;
};

struct RecordedPoint {
    double xyz[3];
    LWPntID id; // what addPoint returned for it
};

struct SubstituteHost {
    SubstituteScript script;

    // The call log, one line per call, e.g. `lookup "LWXPanel" 0` (empty
    // when the script does not keep it).
    std::vector<std::string> log;
    // The first line of every error message shown.
    std::vector<std::string> messages;
    // Every addPoint call, in order (unless the script has a point sink).
    std::vector<RecordedPoint> points;
    size_t points_added = 0;
    // The last addCurve call.
    int curve_calls = 0;
    int curve_count = 0;
    bool curve_ids_null = false;
    std::vector<LWPntID> curve_ids;
    // What no host would take from a module, one line each, in order: an
    // edit call on an edit that is not open (a second done, a point or a
    // curve after done) and a curve through an id that no addPoint of the
    // run returned.
    std::vector<std::string> faults;
    // Balances of the things the module must close.
    int panels_created = 0;
    int panels_destroyed = 0;
    int edits_begun = 0;
    int edits_done = 0;

    // Internal: the field's current value and the text formGet handed out.
    std::string form_value;
    std::vector<char> answer_text;
    bool panel_open = false;
    bool edit_open = false;
    int panel_token = 0;
    int surface_token = 0;

    // The tables handed to the module.
    LWMessageFuncs message_funcs;
    LWXPanelFuncs xpanel_funcs;
    LWModCommand command;
    MeshEditOp edit;
};

// Clears every record and sets the script and the host's tables.
void substitute_host_reset(SubstituteHost *host, const SubstituteScript &script);

// Makes `host` the one that the GlobalFunc and editBegin below serve.
void substitute_host_select(SubstituteHost *host);

// The host's GlobalFunc: serves the current host.
void *substitute_global(const char *serviceName, int useMode);

// Selects `host` and calls `activate` as the host would: `version`, the
// GlobalFunc, the host's LWModCommand, and a null server data pointer.
int substitute_host_run(SubstituteHost *host, ActivateFunc activate, int version);

// The log as text, one call per line.
std::string substitute_host_log_text(const SubstituteHost *host);

#endif
