// The reader's observer and the account built on it: the observer's calls
// rebuild exactly the tracks the reader returns, and the account names each
// reading rule where a small file shows it.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "motion/key_line.h"
#include "motion/motion_reader.h"
#include "path/resample.h"
#include "platform/heap.h"
#include "account/account.h"
#include "tool/scene_file.h"
#include "testkit/checked_heap.h"
#include "testkit/helpers.h"
#include "testkit/motion_fixture.h"

namespace {

// Used twice: to match each key the observer reports against a fresh parse of its own line, and to
// compare the rebuilt, watched and unwatched tracks key by key. Value and time must both agree
// through double_bits.
bool same_key(const MotionKey &a, const MotionKey &b) {
    return double_bits(a.value) == double_bits(b.value) &&
           double_bits(a.time) == double_bits(b.time);
}

// --- The observer against the reader -----------------------------------------

// The tracks rebuilt from the observer's calls alone, and what went wrong
// with the calls themselves.
struct Replay {
    // A channel's track is set only when its block's keys reach the count, or at once by a
    // repeated call. It is cleared at the count call, so a block that is later skipped leaves its
    // channel empty.
    std::vector<MotionKey> tracks[3];
    // Emptied by each found call and grown by key and repeated calls. The size of this vector is
    // the index the next key must carry.
    std::vector<MotionKey> block; // the keys of the block being read
    // Initialised to -1 before reading starts. After a skip it is -1 again, so any later key call
    // for the skipped block fails as out of turn.
    int channel;                  // of the block being read, or -1
    // Set to -2 by a found call until the count call arrives. No block size can equal -2, so keys
    // that come before a count line never complete a track.
    int32_t count;
    // The line end of the last call that had one. Ends may repeat but never go back.
    int64_t position;
    // Set by the count call to the number of keys it cleared. It must be brought back to 0 by a
    // replaced call before the next call that settles.
    size_t dropped; // keys of an earlier block the count line's call left
    // Only the first failure is kept here.
    std::string errors;
};

// Keeps only the first message, so that failures which merely follow from it do not bury it.
void fail(Replay *replay, const std::string &what) {
    if (replay->errors.empty()) {
        replay->errors = what;
    }
}

// Keys of an earlier block are dropped only with a call that says so.
void settle(Replay *replay) {
    // Runs at every call that carries a line, at each skip, and once after the whole read. A
    // replaced call must therefore come between the count call and the next of these. The counter
    // is cleared after reporting, so one missing call is reported once.
    if (replay->dropped != 0) {
        fail(replay, "an earlier block's keys dropped without a call");
        replay->dropped = 0;
    }
}

// Every call that carries a line end passes through here. Equal ends are allowed: when a file ends
// inside a block, the repeated keys come from the last line read.
void at(Replay *replay, int64_t line_end) {
    settle(replay);
    if (line_end < replay->position) {
        fail(replay, "a line ends before the one read before it");
    }
    replay->position = line_end;
}

// The marker is built by writing the channel digit over the '0' at index 8 of "Channel 0". strstr
// accepts the marker anywhere in the line, so "Channel 11" passes for channel 1, as the reader
// takes it.
void replay_found(void *context, int channel, const char *line, int64_t line_end) {
    Replay *replay = (Replay *)context;
    at(replay, line_end);
    char marker[] = "Channel 0";
    marker[8] = (char)('0' + channel);
    if (strstr(line, marker) == nullptr) {
        fail(replay, std::string("block found on a line without its marker: ") + line);
    }
    replay->channel = channel;
    replay->count = -2;
    replay->block.clear();
}

// The channel's old keys are cleared here and not at the found call. A block replaces its channel
// once its count line is read, usable or not, and the count of cleared keys must then be announced
// by replay_replaced.
void replay_count(void *context, int channel, const char *, double, int32_t count,
                  int64_t line_end) {
    Replay *replay = (Replay *)context;
    at(replay, line_end);
    if (channel != replay->channel) {
        fail(replay, "count for another channel than the block found");
    }
    replay->count = count;
    // The block replaces the channel whether or not it turns out usable.
    replay->dropped = replay->tracks[channel].size();
    replay->tracks[channel].clear();
}

// Carries no line end, so it neither settles nor moves the position. It is accepted only for the
// current channel, with a positive count equal to the keys the count call dropped. An empty
// channel therefore never gets a replaced call.
void replay_replaced(void *context, int channel, int32_t count) {
    Replay *replay = (Replay *)context;
    if (channel != replay->channel || count <= 0 || (size_t)count != replay->dropped) {
        fail(replay, "replaced keys that the channel did not hold");
    }
    replay->dropped = 0;
}

// Settles first: a block whose count line dropped keys must have announced them before it is
// skipped.
void replay_skipped(void *context, int channel) {
    Replay *replay = (Replay *)context;
    settle(replay);
    if (channel != replay->channel) {
        fail(replay, "skip for another channel than the block found");
    }
    replay->channel = -1;
}

// Keys must arrive with indexes 0, 1, 2 and so on in the block. Each must equal what
// parse_key_line gives for its own line, and a line without a key must give MISSING_KEY_VALUE at
// time 0. The track is taken only when the block reaches its count.
void replay_key(void *context, int channel, int32_t index, const char *line, MotionKey key,
                int usable, int64_t line_end) {
    Replay *replay = (Replay *)context;
    at(replay, line_end);
    if (channel != replay->channel || index != (int32_t)replay->block.size()) {
        fail(replay, "key out of turn");
    }
    if (!same_key(key, parse_key_line(line))) {
        fail(replay, std::string("key not as its line gives it: ") + line);
    }
    if (!usable && !(key.value == MISSING_KEY_VALUE && key.time == 0.0)) {
        fail(replay, "a line without a key gave something else than the missing key");
    }
    replay->block.push_back(key);
    if ((int32_t)replay->block.size() == replay->count) {
        replay->tracks[channel] = replay->block;
    }
}

// Fills indexes first to count - 1 with one key and sets the track at once. Example: a count of 4
// after two key lines gives first 2 and count 4, hence two copies and a track of four keys.
void replay_repeated(void *context, int channel, int32_t first, int32_t count, MotionKey key,
                     int usable, int64_t line_end) {
    Replay *replay = (Replay *)context;
    at(replay, line_end);
    if (channel != replay->channel || first != (int32_t)replay->block.size() ||
        count != replay->count || first >= count) {
        fail(replay, "repeated keys out of turn");
    }
    if (!usable && !(key.value == MISSING_KEY_VALUE && key.time == 0.0)) {
        fail(replay, "a line without a key gave something else than the missing key");
    }
    for (int32_t i = first; i < count; i++) {
        replay->block.push_back(key);
    }
    replay->tracks[channel] = replay->block;
}

// The counts are compared first, so the key loop never indexes past either side. The result is
// empty on a match, otherwise a description of the first difference.
std::string compare(const std::vector<MotionKey> &keys, const ChannelTrack &track) {
    if ((int32_t)keys.size() != track.count) {
        return "count " + std::to_string(keys.size()) + " against " + std::to_string(track.count);
    }
    for (int32_t i = 0; i < track.count; i++) {
        if (!same_key(keys[(size_t)i], track.keys[i])) {
            return "key " + std::to_string(i) + " differs";
        }
    }
    return "";
}

// The caller owns the returned tracks and must free them with release_motion_tracks. A file that
// does not open still goes through the reader here, after a failed expectation.
MotionTracks read_path(const std::string &path, const ReadObserver *observer) {
    static TextStream stream;
    EXPECT_EQ(1, text_stream_open(&stream, path.c_str()));
    MotionTracks tracks = read_motion_file_observed(&stream, observer);
    text_stream_close(&stream);
    return tracks;
}

// Completes the account as the tool does, with the path made from the tracks
// and, for a scene, the scene's items.
void finish(FileAccount *account, const MotionTracks *tracks, const std::string &path) {
    // The points are freed right after account_finish, and the account is printed later. Whatever
    // the report says about the path has to be taken from the points during account_finish.
    PathPoint *points = nullptr;
    int32_t count = 0;
    int made = resample_path(tracks, &points, &count);
    account_finish(account, tracks, points, count, made);
    heap_free(points);
    // The scene is loaded again from the path for its items. scene_release runs even when the load
    // fails, so a failed scene_load must leave the Scene releasable.
    if (account_is_scene(account)) {
        Scene scene;
        char reason[256];
        if (scene_load(&scene, path.c_str(), reason, sizeof reason) == SCENE_OK) {
            account_assign_items(account, &scene);
        }
        scene_release(&scene);
    }
}

// The account's report, as --explain prints it.
std::string printed(const FileAccount *account) {
    // Captures whatever account_print writes to its FILE, so the tests compare the exact printed
    // text.
    return written_by([account](FILE *out) { account_print(account, out); });
}

// Everything the observer says about `path` against what the reader
// returns, watched and unwatched; and the account's count for each channel
// against the track.
std::string check_observer(const std::string &path) {
    // The fields are set one by one because Replay has no initialisers. Count starts at 0 rather
    // than -2, so no key before the first found call can complete a track.
    Replay replay;
    replay.channel = -1;
    replay.count = 0;
    replay.position = 0;
    replay.dropped = 0;
    // The members of this brace list are given in the order of ReadObserver's callbacks; a changed
    // order would wire the calls to the wrong handlers.
    ReadObserver observer = {&replay,        replay_found, replay_count,   replay_replaced,
                             replay_skipped, replay_key,   replay_repeated};
    MotionTracks watched = read_path(path, &observer);
    // Catches keys dropped by a last count line with no replaced call after it, since no later
    // call would settle them.
    settle(&replay);
    // A second read without an observer must give the same tracks, so that watching never changes
    // what the reader returns.
    MotionTracks plain = read_path(path, nullptr);
    std::string errors = replay.errors;
    for (int channel = 0; channel < 3 && errors.empty(); channel++) {
        std::string rebuilt = compare(replay.tracks[channel], watched.tracks[channel]);
        // For a channel with no keys this is an empty range, so a count of 0 gives an empty
        // vector.
        std::vector<MotionKey> keys(plain.tracks[channel].keys,
                                    plain.tracks[channel].keys + plain.tracks[channel].count);
        std::string unwatched = compare(keys, watched.tracks[channel]);
        // A difference between the rebuilt and the watched tracks is reported before one between
        // the watched and the unwatched tracks. The loop stops at the first error.
        if (!rebuilt.empty()) {
            errors = "channel " + std::to_string(channel) + " rebuilt from the calls: " + rebuilt;
        } else if (!unwatched.empty()) {
            errors = "channel " + std::to_string(channel) + " watched and not: " + unwatched;
        }
    }
    if (errors.empty() && double_bits(watched.startTime) != double_bits(plain.startTime)) {
        errors = "startTime differs when watched";
    }

    // The account's own pass over the same file.
    FileAccount *account = account_start(path.c_str());
    // A third read, this time through the account's own observer, and finished as the tool
    // finishes it, so the count the report prints can be set against these tracks.
    MotionTracks again = read_path(path, account_observer(account));
    finish(account, &again, path);
    std::string report = printed(account);
    account_free(account);
    for (int channel = 0; channel < 3 && errors.empty(); channel++) {
        int32_t count = again.tracks[channel].count;
        std::string head = "Channel " + std::to_string(channel) + " (";
        size_t line = report.find(head);
        size_t end = report.find("\nC", line + 1);
        // When no later "\nC" is found, end is npos and is passed on as the length, which takes
        // the rest of the report.
        std::string said = report.substr(line, end == std::string::npos ? end : end - line);
        if (count > 0 && said.find("; count " + std::to_string(count)) == std::string::npos) {
            errors = "account of channel " + std::to_string(channel) + " is not count " +
                     std::to_string(count) + ": " + said;
        }
    }
    // All three reads own their arrays and each is released separately.
    release_motion_tracks(&watched);
    release_motion_tracks(&plain);
    release_motion_tracks(&again);
    return errors;
}

// The seeds are made fresh by the corpus script in a temporary folder. The whole_run and key_line
// seeds and every fixture are then read through the observer.
TEST(ReadObserver, CallsRebuildTheTracksOnTheFuzzSeedsAndFixtures) {
    TempDir seeds;
    std::string make = "bash '" SKEILO_SOURCE_DIR "/fuzz/make_corpus.sh' '" + seeds.path + "'";
    ASSERT_EQ(system(make.c_str()), 0);
    std::vector<std::string> files;
    for (const char *folder : {"/whole_run", "/key_line"}) {
        for (const auto &entry : std::filesystem::directory_iterator(seeds.path + folder)) {
            files.push_back(entry.path());
        }
    }
    for (const auto &entry :
         std::filesystem::directory_iterator(SKEILO_SOURCE_DIR "/tests/fixtures")) {
        files.push_back(entry.path());
    }
    // A host's heap refuses what it cannot hold (natively, 32 GiB for a
    // count of 2^31 - 1 may be granted).
    CheckedHeap heap;
    // With a cap of 1 GiB, the key array asked for by a count of 2^31 - 1 is refused. The refused
    // count being above 0 shows that seed was read and its allocation met the cap.
    heap.cap = size_t(1) << 30;
    checked_heap_install(&heap);
    for (const std::string &file : files) {
        EXPECT_EQ(check_observer(file), "") << file;
    }
    size_t refused = heap.refused;
    // The refusals are read off the heap before checked_heap_finish ends the checking.
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_GT(refused, 0u) << "the seed with a count of 2^31 - 1 was not read";
}

// --- The account ---------------------------------------------------------------

std::string account_of(const std::string &path) {
    // Unlike raw_account_of, the account's warnings are appended here, one "warning: " line each,
    // which is what the cases match against.
    FileAccount *account = account_start(path.c_str());
    if (account == nullptr) {
        return "(cannot open)";
    }
    MotionTracks tracks = read_path(path, account_observer(account));
    finish(account, &tracks, path);
    std::string report = printed(account);
    for (const std::string &warning : account_warnings(account)) {
        report += "warning: " + warning + "\n";
    }
    account_free(account);
    release_motion_tracks(&tracks);
    // One paragraph per line, so that expected phrases do not depend on
    // where the report wraps.
    std::string joined;
    for (size_t i = 0; i < report.size(); i++) {
        // A newline followed by two blanks continues a wrapped paragraph. It is turned into one
        // blank, so "(5\n  lines):" reads "(5 lines):".
        if (report[i] == '\n' && report.compare(i + 1, 2, "  ") == 0) {
            joined += ' ';
            i += 2;
        } else {
            joined += report[i];
        }
    }
    return joined;
}

const std::string HEADER = "LWMO\n3\n\nNumChannels 3\n"; // lines 1 to 4

const std::string KEYS_2 = "  Key 1 0 0 0 0 0 0 0 0\n  Key 2 1 0 0 0 0 0 0 0\n";

struct AccountCase {
    const char *name;
    std::string content;
    // Each phrase is searched from the end of the one found before it.
    std::vector<std::string> said; // each in the report, in this order
};

TEST(Account, NamesEachReadingRuleWhereAFileShowsIt) {
    // Every case is written over the same case.mot. In the first case, 4 header lines plus three
    // seven-line blocks give the "(25 lines)" expected.
    const AccountCase cases[] = {
        {"an ordinary motion",
         HEADER + motion_block(0, "2", KEYS_2) + motion_block(1, "2", KEYS_2) +
             motion_block(2, "2", "  Key 5 0 0\n  Key 6 1 0\n"),
         {"(25 lines):", "Channel 0 (X): line 5: Channel 0; count 2; 2 of 2 key lines held a key.",
          "Channel 2 (Z): line 19: Channel 2;", "Path: 2 points, keys from time 0 to 1.\n",
          "Verdict: nothing unusual"}},
        {"channel 11 read as channel 1",
         HEADER + motion_block(1, "2", KEYS_2) + motion_block(11, "1", "  Key 7 3\n"),
         {"Channel 1 (Y): line 12: Channel 11, read as channel 1; count 1;",
          "Read as block markers though the marker stands inside other text, where no block of "
          "that channel begins: line 12 (Channel 11).",
          "Replaced by a later block for the same channel: 1 block (at line 5), and with them 2 "
          "keys.",
          "Verdict: line 12 \"Channel 11\" holds channel 1's marker inside other text"}},
        {"counts that are not plain whole numbers",
         HEADER + motion_block(0, "2.9", KEYS_2) + motion_block(1, "Envelope", "") +
             motion_block(2, "nan", KEYS_2),
         {"count 2 (count line 7 reads \"2.9\"); 2 of 2 key lines",
          "count 0 (count line 14 reads \"Envelope\"); no key line read.",
          "Channel 2 (Z): line 17: Channel 2; skipped: count line 19 \"nan\" holds no whole "
          "number the command can take; the channel is empty.",
          "warning: a count line without a number: channel 1 is empty",
          "warning: 1 block skipped for the count"}},
        {"a negative count replacing keys",
         HEADER + motion_block(0, "2", KEYS_2) + motion_block(0, "-1", KEYS_2),
         {"Channel 0 (X): line 12: Channel 0; skipped: count line 14 \"-1\" is negative",
          "Replaced by a later block for the same channel: 1 block (at line 5), and with them 2 "
          "keys.",
          "Verdict: a block's count cannot be used"}},
        // The third key line is "  Behaviors", the fourth "}", the fifth the
        // marker of channel 0's next block: that block is lost, and its
        // count line and keys pass through the scan as ordinary lines.
        {"a count larger than the key lines",
         HEADER + motion_block(0, "5", KEYS_2) + motion_block(0, "1", "  Key 9 9\n") +
             motion_block(1, "1", KEYS_2),
         {"line 5: Channel 0; count 5; 2 of 5 key lines held a key.",
          "Key lines without a key, each giving the key 0.00001 at time 0: lines 10, 11 and 12.",
          "Line 12 holds a marker (Channel 0) but was read as a key line of the block at line 5: "
          "that block is lost.",
          "Key times earlier than the key before (no blend there): line 10.",
          "Key times the same as the key before (no blend there): lines 11 and 12.",
          "Verdict: line 12 (Channel 0) was read as a key line, so its block is lost"}},
        {"a file that ends inside a block",
         HEADER + "Channel 2\n{ Envelope\n  4\n" + KEYS_2,
         {"Channel 2 (Z): line 5: Channel 2; count 4; 2 of 2 key lines held a key.",
          "The file ends inside channel 2's block: its last 2 keys repeat the last line read "
          "(line 9).",
          "Key times the same as the key before (no blend there): line 9 (2 keys).",
          "Verdict: the file is cut short"}},
        {"times out of order, repeated and not a number",
         HEADER + motion_block(0, "4", "  Key 1 2\n  Key 2 1\n  Key 3 1\n  Key 4 nan\n"),
         {"Key times earlier than the key before (no blend there): line 9.",
          "Key times the same as the key before (no blend there): line 10.",
          "Key times not a number (no blend there): line 11.",
          "Path: 4 points, keys from time 1 to 2;", "Verdict: keys out of time order"}},
        {"points that repeat",
         HEADER + motion_block(0, "3", "  Key 1 0\n  Key 1 1\n  Key 2 2\n"),
         {"Path: 3 points, keys from time 0 to 2; 1 point repeats the one before.",
          "Verdict: points repeat where keys hold the position still"}},
        {"a replaced block that starts the path early",
         HEADER + motion_block(0, "1", "  Key 9 -5\n") + motion_block(0, "2", KEYS_2),
         {"The path starts at time -5, before every key it uses",
          "warning: the path starts before every key it uses"}},
        {"line numbers across long lines and CR LF",
         "LWMO\r\n3\r\n" + std::string(700, 'x') + "\r\n\r\nChannel 0\r\n{\r\n  1\r\n  Key 1\r\n",
         {"(8 lines):", "line 5: Channel 0; count 1; 0 of 1 key line held a key.",
          "giving the key 0.00001 at time 0: line 8."}},
        {"line numbers past the stream's buffer refills",
         [] {
             std::string filler;
             for (int i = 0; i < 5000; i++) {
                 filler += "filler\r\n";
             }
             return filler + "Channel 1\r\n{\r\n  1\r\n  Key 1 2\r\n";
         }(),
         {"(5004 lines):", "Channel 1 (Y): line 5001: Channel 1; count 1; 1 of 1 key line"}},
        {"no channel",
         "LWMO\n3\n\nNumChannels 3\nChannel 3\n{ Envelope\n  0\n}\n",
         {"No block of channel 0, 1 or 2 was found: the curve is empty.", "Path: 0 points.",
          "Verdict: the file holds no X, Y or Z position channel"}},
        // Quoted text is cut after 40 characters, never inside one.
        {"count lines of 40 characters and of 41 with a two-byte character last",
         HEADER + motion_block(0, "2.9" + std::string(37, 'x'), KEYS_2) +
             motion_block(1, "2.9" + std::string(36, 'x') + "\xc3\xa9", KEYS_2),
         {"count 2 (count line 7 reads \"2.9" + std::string(37, 'x') + "\");",
          "count 2 (count line 14 reads \"2.9" + std::string(36, 'x') + "...\");"}},
        {"a last line without a newline",
         HEADER + "Channel 0\n{ Envelope\n  1\n  Key 1 0\n  Behaviors 1 1\n}",
         {"(10 lines):", "Channel 0 (X): line 5: Channel 0; count 1;"}},
        // Channel 0 has one same-time pair; channel 2's block ends the file
        // right after its count line, so its one key repeats that line alone:
        // no pair of its own.
        {"one key repeated once after the end of the file",
         HEADER + motion_block(0, "2", "  Key 1 0\n  Key 2 0\n") + "Channel 2\n{ Envelope\n  1\n",
         {"Key lines without a key, each giving the key 0.00001 at time 0: line 14.",
          "Key times the same as the key before (no blend there): line 9.\n"}},
        {"the old motion layout",
         "LWMO\n1\n9\n2\n0 0 0 0 0 0 1 1 1\n0 0 0 0 0\n1 1 1 0 0 0 1 1 1\n30 0 0 0 0\n",
         {"This is the old motion layout (version 1) without channel markers: the command finds "
          "no channel in it and gives an empty curve.",
          "Verdict: this old layout gives an empty curve: load the motion in a current LightWave "
          "and save it again"}},
    };
    TempDir dir;
    for (const AccountCase &c : cases) {
        std::string report = account_of(dir.write("case.mot", c.content));
        // If a phrase is missing, from stays where it was, so the phrases after it are still
        // searched from the last match.
        size_t from = 0;
        for (const std::string &phrase : c.said) {
            size_t found = report.find(phrase, from);
            EXPECT_NE(found, std::string::npos) << c.name << ": no \"" << phrase << "\" in\n"
                                                << report.substr(from);
            if (found != std::string::npos) {
                from = found + phrase.size();
            }
        }
    }
}

// The fixture is read with LF and with CR LF line ends. The same line numbers and counts are
// expected from both.
TEST(Account, SaysWhoseChannelsASceneGivesAndWhatItReplaced) {
    std::string scene = read_file(SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws");
    TempDir dir;
    for (const std::string &text : {scene, with_line_ends(scene, LINE_ENDS_CRLF)}) {
        std::string report = account_of(dir.write("scene.lws", text));
        for (const char *phrase : {
                 "This is a scene file.",
                 "the last item whose blocks it read: the camera \"Camera\" at line 340. 15 blocks "
                 "of 5 other items were replaced.",
                 "Channel 0 (X): line 345: Channel 0; count 3;",
                 "Replaced by a later block for the same channel: 15 blocks (at lines 14, 24, 34, "
                 "84, 91 and 10 more blocks), and with them 26 keys.",
                 "Verdict: this is a scene: the curve shows only the camera \"Camera\" at line "
                 "340; take the item you want out with skeilo-path --extract ITEM ",
                 "warning: scene file: only the motion of the camera \"Camera\" at line 340 is "
                 "shown",
             }) {
            // Each phrase may stand anywhere in the report; their order is not checked here.
            EXPECT_NE(report.find(phrase), std::string::npos)
                << (text == scene ? "LF" : "CR LF") << ": " << phrase << "\n"
                << report;
        }
        // Only the scene's own finding: its replaced blocks are the scene's
        // shape, not a fault of their own.
        EXPECT_EQ(report.find("warning: ", report.find("warning: ") + 1), std::string::npos)
            << report;
    }
}

// A scene of items with one-key channel blocks, lines 1 to 4 its header.
struct SceneItemText {
    // Its lines are counted from the item's Add line. A three-line head puts the first block on
    // the fourth line of the item.
    std::string head; // the item's lines before its blocks, from its "Add" line
    std::vector<int> channels;
    std::string tail; // its lines after them
};

std::string scene_text(const std::vector<SceneItemText> &items) {
    std::string text = "LWSC\n5\n\nFirstFrame 0\n";
    for (const SceneItemText &item : items) {
        text += "\n" + item.head + "\n";
        for (int channel : item.channels) {
            text += motion_block(channel, "1", "  Key " + std::to_string(channel + 1) + " 0\n");
        }
        text += item.tail;
    }
    return text;
}

struct VerdictCase {
    const char *name;
    const char *file;    // "case.mot" or "case.lws"
    std::string content; // a scene is also read as its CR LF copy
    // Each said phrase is found after the one before, in order.
    std::vector<std::string> said;
    // Each phrase here must appear nowhere in the report.
    std::vector<std::string> not_said;
};

// Each verdict and note is true of the file: a channel said to be empty is
// empty, the items said to give the curve give it, and a marker found
// inside other text is never "nothing unusual" nor a block of an item.
TEST(Account, EachVerdictIsTrueOfTheFile) {
    const std::string null_item = "AddNullObject 10000000 First\nObjectMotion\nNumChannels 3";
    // Given without its NumChannels line, which each case appends for the number of blocks it
    // writes.
    const std::string camera_item = "AddCamera 30000000\nCameraName Cam\nCameraMotion";
    const VerdictCase cases[] = {
        {"a skipped block that a later block replaced",
         "case.mot",
         HEADER + motion_block(0, "-1", KEYS_2) + motion_block(0, "2", KEYS_2),
         {"Skipped: the block at line 5: Channel 0: count line 7 \"-1\" is negative.",
          "Verdict: a block's count cannot be used, and a later block for the same channel "
          "replaced it"},
         {"so its channel is empty"}},
        {"channels from two items",
         "case.lws",
         scene_text({{null_item, {0, 1, 2}, ""}, {camera_item + "\nNumChannels 2", {0, 1}, ""}}),
         {"so it takes each channel from the last item with a block for it: X and Y from the "
          "camera \"Cam\" at line 28, Z from the null \"First\" at line 6.",
          "Channel 2 (Z): line 21: Channel 2 (the null \"First\" at line 6); count 1;",
          "Verdict: this is a scene: the curve takes X and Y from the camera \"Cam\" at line 28, "
          "Z from the null \"First\" at line 6;",
          "warning: scene file: the curve takes X and Y from the camera"},
         {"shows only", "only the motion of"}},
        {"a marker inside another text",
         "case.mot",
         HEADER + motion_block(0, "2", KEYS_2) + motion_block(11, "2", KEYS_2) +
             motion_block(2, "2", KEYS_2),
         {"Channel 1 (Y): line 12: Channel 11, read as channel 1;",
          "Verdict: line 12 \"Channel 11\" holds channel 1's marker inside other text",
          "warning: line 12 \"Channel 11\" read as channel 1's marker"},
         {"nothing unusual"}},
        {"a marker at the end of a line longer than a read",
         "case.mot",
         HEADER + std::string(SCAN_LINE_LIMIT - 1, 'x') + "Channel 1\n{\n  1\n  Key 1 2\n",
         {"Channel 1 (Y): line 5: ...Channel 1, read as channel 1;",
          "inside other text, where no block of that channel begins: line 5 (...Channel 1).",
          "Verdict: line 5 \"...Channel 1\" holds channel 1's marker inside other text"},
         {"nothing unusual"}},
        {"a scene line that holds a marker",
         "case.lws",
         scene_text({{null_item, {0, 1, 2}, "UnseenByAlphaChannel 1\n"},
                     {camera_item + "\nNumChannels 3", {0, 1, 2}, ""}}),
         {"the camera \"Cam\" at line 29. 3 blocks of 1 other item were replaced.",
          "Read as block markers though the marker stands inside other text, where no block of "
          "that channel begins: line 27 (UnseenByAlphaChannel 1).",
          "Replaced by a later block for the same channel: 3 blocks (at lines 9, 15 and 21)"},
         {"4 blocks"}},
        {"an item name with control characters",
         "case.lws",
         scene_text({{"AddNullObject 10000000 Esc\x1b[31mRed\x07\nObjectMotion", {0, 1, 2}, ""}}),
         {"the null \"Esc\\x1b[31mRed\\x07\" at line 6"},
         {"\x1b", "\x07"}},
        {"a scene that starts with a byte order mark",
         "case.lws",
         "\xEF\xBB\xBF" + scene_text({{null_item, {0, 1, 2}, ""}}),
         {"This is a scene file.", "the null \"First\" at line 6."},
         {"position channel"}},
        {"a scene without items",
         "case.lws",
         "LWSC\n5\n\nFirstFrame 0\n",
         {"This scene has no item with a motion: the curve is empty.",
          "Verdict: the scene has no item with a motion"},
         {"position channel"}},
        {"a scene whose items cannot be read",
         "case.lws",
         "LWSC\nfive\n\nFirstFrame 0\n",
         {"No block of channel 0, 1 or 2 was found: the curve is empty.",
          "Verdict: the file holds no X, Y or Z position channel"},
         {"no item with a motion"}},
        // Channel 1's block is skipped too, but nothing replaced it.
        {"a skipped block that nothing replaced beside one that a block replaced",
         "case.mot",
         HEADER + motion_block(0, "-1", KEYS_2) + motion_block(0, "2", KEYS_2) +
             motion_block(1, "-1", KEYS_2),
         {"Channel 1 (Y): line 19: Channel 1; skipped: count line 21 \"-1\" is negative; the "
          "channel is empty.",
          "Skipped: the block at line 5: Channel 0: count line 7 \"-1\" is negative.\n",
          "Verdict: a block's count cannot be used, so its channel is empty",
          "warning: 1 block skipped for the count\n",
          "warning: 1 block skipped for the count, then replaced\n"},
         {"Skipped: the block at line 19"}},
        // The last key line of channel 0's block holds channel 2's marker,
        // which the reader tests again after the block: that block is read.
        {"a marker read as a key line whose block is found after all",
         "case.mot",
         HEADER + motion_block(0, "4", "  Key 1 5\n") + motion_block(2, "1", "  Key 7 8\n"),
         {"Channel 2 (Z): line 11: Channel 2; count 1; 1 of 1 key line held a key."},
         {"that block is lost", "read as keys of the block before it"}},
    };
    TempDir dir;
    for (const VerdictCase &c : cases) {
        // Only scenes get the CR LF copy, and the copy must give the same report phrases as the
        // original.
        std::vector<std::string> copies = {c.content};
        if (std::string(c.file) == "case.lws") {
            copies.push_back(with_line_ends(c.content, LINE_ENDS_CRLF));
        }
        for (const std::string &content : copies) {
            std::string report = account_of(dir.write(c.file, content));
            std::string which = std::string(c.name) + (content == c.content ? "" : " (CR LF)");
            size_t from = 0;
            for (const std::string &phrase : c.said) {
                size_t found = report.find(phrase, from);
                EXPECT_NE(found, std::string::npos) << which << ": no \"" << phrase << "\" in\n"
                                                    << report.substr(from);
                // On a miss, from is kept, matching the search in the other case test.
                from = found != std::string::npos ? found + phrase.size() : from;
            }
            for (const std::string &phrase : c.not_said) {
                EXPECT_EQ(report.find(phrase), std::string::npos)
                    << which << ": \"" << phrase << "\" in\n"
                    << report;
            }
        }
    }
}

TEST(Account, SaysWhenAKeyArrayCannotBeHad) {
    TempDir dir;
    std::string path = dir.write("big.mot", HEADER + motion_block(0, "1000", KEYS_2) +
                                                motion_block(1, "1", KEYS_2));
    CheckedHeap heap;
    // One byte short of an array of 1000 keys. Channel 0's 1000-key array is refused while channel
    // 1's one-key array is granted, which gives the single refusal expected below.
    heap.cap = 1000 * sizeof(MotionKey) - 1;
    checked_heap_install(&heap);
    std::string report = account_of(path);
    size_t refused = heap.refused;
    EXPECT_EQ(checked_heap_finish(&heap), "");
    EXPECT_NE(report.find("Channel 0 (X): line 5: Channel 0; skipped: count line 7 \"1000\": 1000 "
                          "keys cannot be allocated; the channel is empty."),
              std::string::npos)
        << report;
    EXPECT_EQ(refused, 1u);
}

// The report as printed, paragraphs wrapped.
std::string raw_account_of(const std::string &path) {
    // The same read as account_of, but the report keeps its line breaks and gets no warning lines,
    // so the wrapping itself can be checked.
    FileAccount *account = account_start(path.c_str());
    if (account == nullptr) {
        return "(cannot open)";
    }
    MotionTracks tracks = read_path(path, account_observer(account));
    finish(account, &tracks, path);
    std::string report = printed(account);
    account_free(account);
    release_motion_tracks(&tracks);
    return report;
}

// Paragraphs are wrapped between words at 78 columns, later lines indented
// by two blanks; one of exactly 78 columns stays whole. The first paragraph
// ("How the command reads NAME (5 lines):") is given each length by the
// slashes in the name, which name the same file.
TEST(Account, WrapsParagraphsAtSeventyEightColumns) {
    TempDir dir;
    // The header and a marker line make 5 lines, which is the "(5 lines)" of the first paragraph.
    std::string file = dir.write("case.mot", HEADER + "Channel 0\n");
    const std::string head = "How the command reads ";
    const std::string tail = " (5 lines):";
    for (size_t length : {77u, 78u, 79u}) {
        SCOPED_TRACE(length);
        // The padding is computed in size_t. A temporary path too long for the target length would
        // wrap it to a huge value, which the assertion below stops.
        size_t padding = length - head.size() - tail.size() - file.size();
        ASSERT_LT(padding, 100u);
        // Repeated slashes in a path name the same file, so every padded name opens the file
        // written above.
        std::string name = dir.path + std::string(padding, '/') + file.substr(dir.path.size());
        std::string report = raw_account_of(name);
        std::string first = report.substr(0, report.find('\n'));
        if (length <= 78) {
            EXPECT_EQ(first, head + name + tail);
        } else {
            // At 79 columns the break falls at the last blank, before "lines):", and the
            // continuation line is indented by two blanks.
            EXPECT_EQ(report.rfind(head + name + " (5\n  lines):\n", 0), 0u) << report;
        }
    }
    // Every line of a long report, indent included, but the verdict's.
    std::string report = raw_account_of(SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws");
    size_t wrapped = 0;
    for (size_t at = 0; at < report.size();) {
        size_t end = report.find('\n', at);
        std::string line = report.substr(at, end - at);
        // Verdict lines are exempt from the 78-column limit.
        if (line.rfind("Verdict: ", 0) != 0) {
            EXPECT_LE(line.size(), 78u) << line;
        }
        wrapped += line.rfind("  ", 0) == 0;
        at = end + 1;
    }
    // More than two indented lines shows the long report really was wrapped, and not only short
    // enough.
    EXPECT_GT(wrapped, 2u) << report;
}

// --- The tool ----------------------------------------------------------------

ProgramRun run_tool(const std::string &arguments) {
    // Only the program path is quoted here; callers quote their own arguments.
    return run_program(shell_quote(SKEILO_BINARY_DIR "/skeilo-path") + " " + arguments);
}

TEST(PreviewTool, ExplainsEveryFileThatOpensAndNotesItInThePicture) {
    TempDir dir;
    std::string fixture = read_file(SKEILO_SOURCE_DIR "/tests/fixtures/scene.lws");
    for (const std::string &scene :
         {dir.write("scene.lws", fixture),
          dir.write("scene_crlf.lws", with_line_ends(fixture, LINE_ENDS_CRLF))}) {
        std::string svg = dir.file("scene.svg");
        ProgramRun explained =
            run_tool("--explain --svg " + shell_quote(svg) + " " + shell_quote(scene));
        EXPECT_EQ(explained.status, 0) << explained.err;
        EXPECT_EQ(explained.out.rfind("How the command reads " + scene, 0), 0u) << explained.out;
        // A line starting with "0 " would be a printed point; with --explain only the report goes
        // to standard output.
        EXPECT_EQ(explained.out.find("\n0 "), std::string::npos) << "points printed too";
        std::string picture = read_file(svg);
        // The note's quotes appear as &quot;, and xmllint below must also accept the picture as
        // well-formed XML.
        EXPECT_NE(picture.find(">Note: scene file: only the motion of the camera "
                               "&quot;Camera&quot; at line 340 is shown</text>"),
                  std::string::npos)
            << scene;
        EXPECT_EQ(system(("xmllint --noout '" + svg + "'").c_str()), 0);
    }

    // Bytes that are not a motion file still get a report and status 0.
    ProgramRun binary =
        run_tool("--explain " + shell_quote(dir.write("noise.bin", std::string("\0\1\2\n", 4))));
    EXPECT_EQ(binary.status, 0);
    EXPECT_NE(binary.out.find("Verdict: the file holds no X, Y or Z"), std::string::npos);

    // A file that does not open gives status 1, nothing on standard output, and the open failure
    // on standard error.
    ProgramRun missing = run_tool("--explain " + shell_quote(dir.file("absent.mot")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("could not open file: " + dir.file("absent.mot") + ": ", 0), 0u)
        << missing.err;
}

// The indented lines of GUIDE.md after `lead`, blank lines between them
// kept.
std::string guide_example(const std::string &lead) {
    std::string guide = read_file(SKEILO_SOURCE_DIR "/GUIDE.md");
    size_t at = guide.find(lead);
    // When the lead is missing, reading starts at the end of the guide and the result is empty.
    EXPECT_NE(at, std::string::npos) << lead;
    std::string quoted;
    std::string blanks;
    for (at = at == std::string::npos ? guide.size() : at + lead.size(); at < guide.size();) {
        size_t end = guide.find('\n', at);
        std::string line = guide.substr(at, end - at);
        // Blank lines are held back and written only before a following indented line, so blanks
        // at the end of a quoted example are dropped. The first line that is neither blank nor
        // indented ends the example.
        if (line.empty()) {
            blanks += "\n";
        } else if (line.compare(0, 4, "    ") == 0) {
            quoted += blanks + line.substr(4) + "\n";
            blanks.clear();
        } else {
            break;
        }
        at = end + 1;
    }
    return quoted;
}

// Runs each "skeilo-path ..." line of `example` in `folder` and returns the
// lines with what each printed after them, as the guide shows a session.
std::string run_session(const std::string &example, const std::string &folder) {
    std::string session;
    for (size_t at = 0; at < example.size();) {
        size_t end = example.find('\n', at) + 1;
        std::string line = example.substr(at, end - at);
        // Only command lines are run. The guide's printed lines are dropped and replaced by what
        // the tool prints now, so the result equals the example only while the guide is current.
        if (line.rfind("skeilo-path ", 0) == 0) {
            // The command runs inside the folder so that the relative file names of the example
            // resolve there, with the built binary in place of the command name.
            ProgramRun run = run_program("cd " + shell_quote(folder) + " && " +
                                         shell_quote(SKEILO_BINARY_DIR "/skeilo-path") +
                                         line.substr(strlen("skeilo-path")));
            EXPECT_EQ(run.status, 0) << line << run.err;
            session += line + run.out;
        }
        at = end;
    }
    return session;
}

// The guide's section on the path in the scene is a session with the
// carousel the package ships, run in its folder.
TEST(PreviewTool, GuideSceneExampleIsWhatTheToolPrintsNow) {
    TempDir dir;
    dir.write("carousel.lws", read_file(SKEILO_SOURCE_DIR "/examples/carousel.lws"));
    std::string session = guide_example("`examples` folder:\n\n");
    // Guards that the example found is the scene one, holding the extract command with --bake and
    // --world.
    EXPECT_NE(session.find("skeilo-path --extract horse carousel.lws horse_scene.mot --bake "
                           "--world\n"),
              std::string::npos)
        << session;
    // Both the commands and their outputs must match the guide word for word.
    EXPECT_EQ(session, run_session(session, dir.path))
        << "GUIDE.md's example of the path in the scene is out of date";
}

} // namespace
