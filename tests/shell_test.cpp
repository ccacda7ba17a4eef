// The command as the host sees it: the calls one run makes against the
// substitute host, in order and with their arguments, on every way out of
// the run, and the heap balance of a run when any one allocation fails.
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/substitute_host.h"
#include "include/module_identity.h"
#include "path/curve_output.h"
#include "shell/shell.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"
#include "testkit/motion_fixture.h"

namespace {

// Builds the log line the substitute host records for one global lookup.
std::string lookup_line(const char *service) {
    return "lookup \"" + std::string(service) + "\" 0\n";
}

// The three look-ups every run starts with, in order.
const std::string LOOKUPS =
    lookup_line(SERVICE_MESSAGES) + lookup_line(SERVICE_XPANEL) + lookup_line(SERVICE_SURFACE);
// formSet seeds the field with "none" before the panel is posted, so a field the user leaves
// untouched reads back as "none".
const std::string FORM_POSTED =
    "create 2 [32769 \"mot file\" \"sFileName\"]\n"
    "describe panel [32769 \"mot file\" \"string\"] null null\n"
    "hint panel 0 [0x3d000b03 0 \"zarnu_skeilo\" 0 0x3d021481 32769 0 0]\n"
    "formSet panel 32769 \"none\"\n"
    "post panel\n";
// A confirmed form is read once and destroyed before any file is opened.
const std::string FORM_CONFIRMED = LOOKUPS + FORM_POSTED + "formGet panel 32769\ndestroy panel\n";
// The error call also adds its text to host.messages, which is how EndsEarlyAsTheHostAnswers tells
// the shown rows apart.
const std::string OPEN_FAILED = "error \"could not open file\" null\n";

// Channel 2 has a key time of its own, so the path has a blended point.
const std::vector<ChannelKeys> THREE_POINTS = {
    {0, {{0, 0}, {10, 10}}},
    {1, {{0, 0}, {20, 10}}},
    {2, {{0, 0}, {5, 5}, {30, 10}}},
};
// The merged key times are 0, 5 and 10. At time 5, channel 0 interpolates 0→10 to 5, channel 1
// interpolates 0→20 to 10, and channel 2 has its own key 5, giving the point (5, 10, 5).
const std::string THREE_POINTS_EDIT = "editBegin 0 0 0\n"
                                      "addPoint state 0 0 0\n"
                                      "addPoint state 5 10 5\n"
                                      "addPoint state 10 20 30\n"
                                      "addCurve state null 3 [p1 p2 p3] 0\n"
                                      "done state 0 0\n";

// Only the text formGet returns differs from the default script.
SubstituteScript answering(const std::string &answer) {
    SubstituteScript script;
    script.answer = answer;
    return script;
}

struct CommandRun {
    int result;
    SubstituteHost host;
};

// Resetting the host from the script lets one CommandRun be reused for several runs. The version
// is passed through unchanged.
void run_command(CommandRun *run, const SubstituteScript &script, int version = 0) {
    substitute_host_reset(&run->host, script);
    run->result = substitute_host_run(&run->host, activate_command, version);
}

// A path of exactly `length` characters naming a copy of THREE_POINTS,
// padded with "./".
std::string padded_path(const TempDir &dir, size_t length) {
    std::string head = dir.path + "/";
    // Each "./" adds two characters, so the tail is chosen by parity. "pad1.mot" has 8 characters
    // and "pad.mot" has 7, and whichever leaves an even remainder after the head lets the loop end
    // exactly at length. This requires length to be at least the head plus the tail.
    std::string tail = (length - head.size()) % 2 == 0 ? "pad1.mot" : "pad.mot";
    std::string path = head;
    while (path.size() + tail.size() < length) {
        path += "./";
    }
    path += tail;
    // The file is written under the chosen tail, so both padded lengths name a file holding
    // THREE_POINTS.
    dir.write(tail, motion_text(THREE_POINTS));
    return path;
}

// The shared values are the host's published ones: every other check, the
// runner's included, takes them from the same header, so a slip there would
// pass everywhere else.
TEST(ModuleIdentity, HoldsTheHostsPublishedValues) {
    EXPECT_EQ(MODULE_SYS_SYNC, 0x04121994u);
    EXPECT_EQ(MODULE_SYS_VERSION, 3u);
    EXPECT_EQ(MODULE_SYS_MACHINE, 0x300u);
    EXPECT_EQ(MODULE_STARTUP_TOKEN, 4);
    EXPECT_STREQ(COMMAND_CLASS, "CommandSequence");
    EXPECT_STREQ(COMMAND_NAME, "zarnu_skeilo");
    EXPECT_STREQ(SERVICE_MESSAGES, "Info Messages 2");
    EXPECT_STREQ(SERVICE_XPANEL, "LWXPanel");
    EXPECT_STREQ(SERVICE_SURFACE, "Surface Functions 4");
}

TEST(ModuleDescriptor, RegistersTheOneCommand) {
    EXPECT_EQ(_mod_descrip.sysSync, MODULE_SYS_SYNC);
    EXPECT_EQ(_mod_descrip.sysVersion, MODULE_SYS_VERSION);
    EXPECT_EQ(_mod_descrip.sysMachine, MODULE_SYS_MACHINE);
    ASSERT_NE(_mod_descrip.serverDefs, nullptr);
    const ServerRecord *servers = _mod_descrip.serverDefs;
    EXPECT_STREQ(servers[0].className, COMMAND_CLASS);
    EXPECT_STREQ(servers[0].name, COMMAND_NAME);
    EXPECT_EQ(servers[0].activate, activate_command);
    EXPECT_EQ(servers[0].tagInfo, nullptr);
    // The server list ends with an all-null record.
    EXPECT_EQ(servers[1].className, nullptr);
    EXPECT_EQ(servers[1].name, nullptr);
    EXPECT_EQ(servers[1].activate, nullptr);
    EXPECT_EQ(servers[1].tagInfo, nullptr);

    ASSERT_EQ(_mod_descrip.startup, module_startup);
    ASSERT_EQ(_mod_descrip.shutdown, module_shutdown);
    // The token comes back unchanged through shutdown and a second startup.
    void *token = _mod_descrip.startup();
    EXPECT_EQ(token, reinterpret_cast<void *>(MODULE_STARTUP_TOKEN));
    _mod_descrip.shutdown(token);
    EXPECT_EQ(_mod_descrip.startup(), reinterpret_cast<void *>(MODULE_STARTUP_TOKEN));
}

// Every way the run ends before a file is read.
TEST(Activation, EndsEarlyAsTheHostAnswers) {
    TempDir dir;
    const std::string missing_file = dir.path + "/missing.mot";
    struct Row {
        const char *what;
        SubstituteScript script;
        int result;
        std::string log;
    };
    // One script is reused, and it is reset between rows that must not inherit earlier settings.
    std::vector<Row> rows;
    SubstituteScript s;
    s.offer_xpanel = false;
    // All three lookups are made before a missing LWXPanel or Surface Functions 4 ends the run
    // with AFUNC_BADGLOBAL.
    rows.push_back({"no LWXPanel", s, AFUNC_BADGLOBAL, LOOKUPS});
    s = SubstituteScript();
    s.offer_surface = false;
    rows.push_back({"no Surface Functions 4", s, AFUNC_BADGLOBAL, LOOKUPS});
    s = SubstituteScript();
    s.offer_messages = false;
    s.offer_surface = false;
    rows.push_back({"no messages, no surfaces", s, AFUNC_BADGLOBAL, LOOKUPS});
    s = answering(missing_file);
    s.offer_messages = false;
    // Without the messages service the run still goes on, but a failed open logs no error call.
    rows.push_back({"no Info Messages 2, file missing", s, AFUNC_OK, FORM_CONFIRMED});
    s = SubstituteScript();
    s.create_fails = true;
    rows.push_back(
        {"form not made", s, AFUNC_OK, LOOKUPS + "create 2 [32769 \"mot file\" \"sFileName\"]\n"});
    s = answering(missing_file);
    s.post_result = 0;
    // A cancelled form is destroyed without being read.
    rows.push_back({"cancelled", s, AFUNC_OK, LOOKUPS + FORM_POSTED + "destroy panel\n"});
    // Any result but 0 confirms the form, a negative one too.
    s = answering(missing_file);
    s.post_result = -1;
    rows.push_back({"confirmed with -1", s, AFUNC_OK, FORM_CONFIRMED + OPEN_FAILED});
    rows.push_back({"confirmed at none", answering("none"), AFUNC_OK, FORM_CONFIRMED});
    // Only the exact text "none" means no choice; the rest go to the open.
    for (const char *name : {" none", "none ", "None", "NONE", ""}) {
        rows.push_back({name, answering(name), AFUNC_OK, FORM_CONFIRMED + OPEN_FAILED});
    }
    rows.push_back(
        {"file missing", answering(missing_file), AFUNC_OK, FORM_CONFIRMED + OPEN_FAILED});
    s = SubstituteScript();
    // A null answer reaches the open as an empty name, so the open fails.
    s.answer_null = true;
    rows.push_back({"formGet gives null", s, AFUNC_OK, FORM_CONFIRMED + OPEN_FAILED});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        CommandRun run;
        CheckedHeap heap;
        // The checked heap counts every allocation made during the run. checked_heap_finish
        // returns "" when every request was released.
        checked_heap_install(&heap);
        run_command(&run, row.script);
        EXPECT_EQ(checked_heap_finish(&heap), "");
        EXPECT_EQ(run.result, row.result);
        EXPECT_EQ(substitute_host_log_text(&run.host), row.log);
        // A message is expected exactly when the log holds an error call.
        bool shown = row.log.find("error ") != std::string::npos;
        EXPECT_EQ(run.host.messages, shown ? std::vector<std::string>{"could not open file"}
                                           : std::vector<std::string>{});
        // No row allocates anything, because each one ends before a file is read.
        EXPECT_EQ(heap.requests, 0);
        EXPECT_EQ(run.host.panels_created, run.host.panels_destroyed);
    }
}

TEST(Activation, FullRunCallsTheHostInOrder) {
    TempDir dir;
    std::string file = dir.write("path.mot", motion_text(THREE_POINTS));
    CommandRun run;
    CheckedHeap heap;
    checked_heap_install(&heap);
    run_command(&run, answering(file));
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(run.result, AFUNC_OK);
    EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED + THREE_POINTS_EDIT);
    // The curve gets exactly the ids addPoint returned, in path order.
    ASSERT_EQ(run.host.points.size(), 3u);
    ASSERT_EQ(run.host.curve_ids.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(run.host.curve_ids[i], run.host.points[i].id);
    }
    EXPECT_TRUE(run.host.messages.empty());
    // The run ends by releasing the path, then channels 0, 1 and 2.
    const std::vector<size_t> last_released = {3 * sizeof(PathPoint), 2 * sizeof(MotionKey),
                                               2 * sizeof(MotionKey), 3 * sizeof(MotionKey)};
    // The last four releases are compared, whatever came before them.
    ASSERT_GE(heap.released_sizes.size(), 4u);
    EXPECT_EQ(std::vector<size_t>(heap.released_sizes.end() - 4, heap.released_sizes.end()),
              last_released);
}

TEST(Activation, PathsOfNoOrOnePointStillGetTheirCurve) {
    TempDir dir;
    struct Row {
        const char *what;
        std::string content;
        std::string edit;
    };
    // A file with no channels, and an empty file, both still get editBegin, a curve of zero points
    // with a null id array, and done.
    const Row rows[] = {
        {"no channel markers", "LWMO\n3\n\nNumChannels 0\n",
         "editBegin 0 0 0\naddCurve state null 0 null 0\ndone state 0 0\n"},
        {"empty file", "", "editBegin 0 0 0\naddCurve state null 0 null 0\ndone state 0 0\n"},
        {"one key time", motion_text({{0, {{1, 2}}}, {1, {{3, 2}}}, {2, {{4, 2}}}}),
         "editBegin 0 0 0\naddPoint state 1 3 4\naddCurve state null 1 [p1] 0\ndone state 0 0\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string file = dir.write("n.mot", row.content);
        CommandRun run;
        CheckedHeap heap;
        checked_heap_install(&heap);
        run_command(&run, answering(file));
        EXPECT_EQ(checked_heap_finish(&heap), "");
        EXPECT_EQ(run.result, AFUNC_OK);
        EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED + row.edit);
    }
}

TEST(Activation, NoEditMeansNoFurtherCall) {
    TempDir dir;
    std::string file = dir.write("path.mot", motion_text(THREE_POINTS));
    SubstituteScript script = answering(file);
    // When editBegin fails, nothing more is sent to the host, the result is still AFUNC_OK, and
    // the heap balances.
    script.edit_fails = true;
    CommandRun run;
    CheckedHeap heap;
    checked_heap_install(&heap);
    run_command(&run, script);
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_EQ(run.result, AFUNC_OK);
    EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED + "editBegin 0 0 0\n");
}

TEST(Activation, LongestNameOpensAndOneMoreCountsAsCancelled) {
    TempDir dir;
    // The longest name that fits is opened whole; one more character and the
    // form counts as cancelled, although that path names the same file.
    std::string longest = padded_path(dir, FILE_NAME_SIZE - 1);
    std::string too_long = padded_path(dir, FILE_NAME_SIZE);
    // These asserts pin FILE_NAME_SIZE, so the two paths fall on each side of the buffer limit.
    ASSERT_EQ(longest.size(), 1023u);
    ASSERT_EQ(too_long.size(), 1024u);

    CommandRun run;
    run_command(&run, answering(longest));
    EXPECT_EQ(run.result, AFUNC_OK);
    EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED + THREE_POINTS_EDIT);

    run_command(&run, answering(too_long));
    EXPECT_EQ(run.result, AFUNC_OK);
    // A name that does not fit leaves the form confirmed but produces no open and no message.
    EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED);
    EXPECT_TRUE(run.host.messages.empty());
}

TEST(RequestMotionFile, WritesTheNameOnlyWhenConfirmedAndItFits) {
    struct Row {
        const char *what;
        SubstituteScript script;
        int32_t result;
        bool written;
        std::string name;
    };
    std::vector<Row> rows;
    SubstituteScript s;
    // The field seeded with "none" is read back as it is.
    rows.push_back({"untouched field", s, 1, true, "none"});
    s.answer = std::string(FILE_NAME_SIZE - 1, 'a');
    rows.push_back({"longest name", s, 1, true, s.answer});
    s.answer = std::string(FILE_NAME_SIZE, 'a');
    // With a name of FILE_NAME_SIZE characters there is no room left for the terminator, so the
    // result is 0 and nothing is written.
    rows.push_back({"name too long", s, 0, false, ""});
    s.answer = "";
    rows.push_back({"cleared field", s, 1, true, ""});
    s = SubstituteScript();
    s.post_result = 7;
    // Any nonzero post result is returned as it is.
    rows.push_back({"post result passed on", s, 7, true, "none"});
    s.post_result = -1;
    rows.push_back({"negative post result confirms", s, -1, true, "none"});
    s = SubstituteScript();
    s.post_result = 0;
    rows.push_back({"cancelled", s, 0, false, ""});
    s = SubstituteScript();
    s.create_fails = true;
    rows.push_back({"form not made", s, 0, false, ""});
    s = SubstituteScript();
    s.answer_null = true;
    // A null answer writes an empty name and still returns 1.
    rows.push_back({"formGet gives null", s, 1, true, ""});

    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        SubstituteHost host;
        substitute_host_reset(&host, row.script);
        substitute_host_select(&host);
        // Sixteen guard bytes follow the buffer, and all of them are set to 'x' so that any write
        // shows up.
        static char name[FILE_NAME_SIZE + 16];
        for (char &c : name) {
            c = 'x';
        }
        // Called directly with the host's panel functions, so no lookups appear.
        int32_t result = request_motion_file(&host.xpanel_funcs, name);
        EXPECT_EQ(result, row.result);
        if (row.written) {
            EXPECT_EQ(std::string(name), row.name);
        } else {
            EXPECT_EQ(std::string(name, sizeof name), std::string(sizeof name, 'x'));
        }
        // The bytes past the buffer are never touched.
        EXPECT_EQ(std::string(name + FILE_NAME_SIZE, 16), std::string(16, 'x'));
        EXPECT_EQ(host.panels_created, host.panels_destroyed);
        // The panel is closed on every path, including a failed create.
        EXPECT_FALSE(host.panel_open);
    }
}

TEST(Activation, SecondRunCancelledReleasesNothing) {
    TempDir dir;
    std::string file = dir.write("path.mot", motion_text(THREE_POINTS));
    CheckedHeap heap;
    checked_heap_install(&heap);
    CommandRun first;
    run_command(&first, answering(file));
    EXPECT_EQ(substitute_host_log_text(&first.host), FORM_CONFIRMED + THREE_POINTS_EDIT);
    // After a full run nothing is left allocated.
    EXPECT_TRUE(heap.live.empty());
    long long requests = heap.requests;
    long long releases = heap.releases;
    EXPECT_GT(requests, 0);

    SubstituteScript cancel = answering(file);
    cancel.post_result = 0;
    CommandRun second;
    run_command(&second, cancel);
    EXPECT_EQ(second.result, AFUNC_OK);
    // The form starts again from "none".
    EXPECT_EQ(substitute_host_log_text(&second.host), LOOKUPS + FORM_POSTED + "destroy panel\n");
    // The cancelled second run makes no allocation and no release of its own.
    EXPECT_EQ(heap.requests, requests);
    EXPECT_EQ(heap.releases, releases);
    EXPECT_EQ(checked_heap_finish(&heap), "");
}

TEST(Activation, VersionIsIgnored) {
    TempDir dir;
    std::string file = dir.write("path.mot", motion_text(THREE_POINTS));
    // Each version, extremes included, gives the same calls and result.
    for (int version : {0, 1, 3, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(version);
        CommandRun run;
        run_command(&run, answering(file), version);
        EXPECT_EQ(run.result, AFUNC_OK);
        EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED + THREE_POINTS_EDIT);
    }
}

// What the host receives when one allocation fails, for each allocation of
// a run in turn. Channel sizes differ so each key array is known by its size:
// X has 3 keys, Y 4, Z 1, and the path 4 points.
TEST(Activation, ARefusedAllocationLosesOnlyWhatNeededIt) {
    TempDir dir;
    std::string file = dir.write("faults.mot", motion_text({
                                                   {0, {{1, 0}, {2, 1}, {3, 2}}},
                                                   {1, {{5, 0}, {7, 1}, {9, 2}, {11, 3}}},
                                                   {2, {{4, 0}}},
                                               }));
    typedef std::vector<std::vector<double>> Points;
    // X holds its last value, 3, after time 2. Z has one key and stays at 4. Y supplies the fourth
    // time, 3, so the last point is (3, 11, 4).
    const Points full = {{1, 5, 4}, {2, 7, 4}, {3, 9, 4}, {3, 11, 4}};
    // A channel whose array could not be had is empty and contributes 0.
    const Points without[3] = {
        {{0, 5, 4}, {0, 7, 4}, {0, 9, 4}, {0, 11, 4}},
        {{1, 0, 4}, {2, 0, 4}, {3, 0, 4}},
        {{1, 5, 0}, {2, 7, 0}, {3, 9, 0}, {3, 11, 0}},
    };
    // The key counts 3, 4 and 1 are distinct, so each key array can be known by its size.
    const size_t key_sizes[3] = {3 * sizeof(MotionKey), 4 * sizeof(MotionKey),
                                 1 * sizeof(MotionKey)};
    const size_t path_size = 4 * sizeof(PathPoint);
    const size_t ids_size = 4 * sizeof(LWPntID);

    auto points_of = [](const SubstituteHost &host) {
        Points points;
        for (const RecordedPoint &p : host.points) {
            points.push_back({p.xyz[0], p.xyz[1], p.xyz[2]});
        }
        return points;
    };

    // A clean run records every allocation's size in order, and that order drives the failure
    // loop.
    std::vector<size_t> sizes;
    {
        CheckedHeap heap;
        checked_heap_install(&heap);
        CommandRun run;
        run_command(&run, answering(file));
        ASSERT_EQ(checked_heap_finish(&heap), "");
        ASSERT_EQ(points_of(run.host), full);
        sizes = heap.sizes;
    }
    // The reader allocates first, in file order; the id array comes last.
    ASSERT_GE(sizes.size(), 5u);
    for (int c = 0; c < 3; c++) {
        ASSERT_EQ(sizes[c], key_sizes[c]);
    }
    ASSERT_EQ(sizes.back(), ids_size);

    bool path_seen = false;
    for (size_t k = 0; k < sizes.size(); k++) {
        SCOPED_TRACE("refused allocation " + std::to_string(k) + " (counted from 0)");
        CheckedHeap heap;
        // Only the k-th allocation of this run is refused.
        heap.fail_at = (long long)k;
        checked_heap_install(&heap);
        CommandRun run;
        run_command(&run, answering(file));
        EXPECT_EQ(checked_heap_finish(&heap), "");
        EXPECT_EQ(run.result, AFUNC_OK);
        EXPECT_TRUE(run.host.messages.empty());
        EXPECT_EQ(run.host.edits_begun, run.host.edits_done);

        // The first three allocations are the key arrays, as checked above. The path is known by
        // its size, and the point ids are the final allocation. When Y is refused the times stop
        // at 2, so only three points remain.
        bool key_array = k < 3;
        bool path = sizes[k] == path_size;
        bool point_ids = k == sizes.size() - 1;
        if (key_array) {
            const Points &expected = without[k];
            EXPECT_EQ(points_of(run.host), expected);
            // One curve is counted per point the host received.
            EXPECT_EQ(run.host.curve_count, (int)expected.size());
        } else if (path || point_ids) {
            // No path, or no room for its ids: no edit is begun.
            EXPECT_EQ(substitute_host_log_text(&run.host), FORM_CONFIRMED);
        } else {
            // Scratch memory of the merge: the path comes out all the same.
            EXPECT_EQ(points_of(run.host), full);
            EXPECT_EQ(run.host.curve_count, 4);
        }
        path_seen = path_seen || path;
    }
    // At least one refused allocation must have been the path, so the branch with no edit was
    // reached.
    EXPECT_TRUE(path_seen);
}

} // namespace
