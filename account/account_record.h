// What the account gathers about one file, shared by its parts: the
// observer's side (account.cpp) fills it, the findings (findings.cpp) judge
// it and the words (words.cpp, report.cpp) say it. Not for use outside
// account/.
#ifndef SKEILO_ACCOUNT_RECORD_H
#define SKEILO_ACCOUNT_RECORD_H

#include <stdint.h>

#include <deque>
#include <string>
#include <vector>

#include "account/line_counter.h"
#include "motion/motion_reader.h"

enum {
    LINES_LISTED = 5, // line numbers listed before "and N more"
    NO_ITEM = -1,     // a block before every item, or of a scene whose items are not known
};

enum FileKind { FILE_OTHER, FILE_MOTION, FILE_SCENE };

// An item of a scene, as scene/ finds it.
struct ItemSeen {
    const char *kind_name; // object, null, light, camera, bone
    std::string name;
    int64_t line; // the line that adds it
};

// Lines that each gave one key or more: the first few, with the keys each
// gave, and how many keys there were in all.
struct ListedLine {
    int64_t line;
    int64_t keys;
};
struct LineList {
    std::vector<ListedLine> first;
    int64_t total;
};

void add_line(LineList *list, int64_t line, int64_t keys);

// Whether a block's marker stands alone on its line, as the host writes
// markers, or inside other text ("Channel 11", "UnseenByAlphaChannel 1"):
// the reader takes both, but the second marks no block of that channel.
enum MarkerPlace { MARKER_ALONE, MARKER_IN_TEXT };

// The key lines of a block that the report tells of. Most blocks have none,
// so these are kept apart, made at the first such line.
struct KeyNotes {
    LineList missing;   // key lines that gave the missing key
    LineList backwards; // time below the key before
    LineList same;      // time equal to the key before
    LineList nan_time;
};

struct BlockRecord {
    int channel;
    int64_t line;      // the line that held the marker
    MarkerPlace place; // of the marker on that line
    std::string shown; // the marker line's text, trimmed
    int item;          // the scene item it follows, or NO_ITEM
    int64_t count_line;
    std::string count_text; // the count line, trimmed
    double number;          // what the count line reads as
    int32_t count;          // the count taken (-1: none)
    int skipped;
    int replaced;         // a later block for the same channel came
    int32_t keys_dropped; // the keys it held when that happened
    int32_t usable;
    int32_t repeated; // keys repeated after the end of the file
    int64_t repeated_line;
    int32_t notes; // its KeyNotes in the account's list, or -1 when it has none
    // Time order of the block's keys, in the order read.
    int have_time;
    double last_time;
};

// A key line that holds a marker: unless the block it names is found right
// after it (the last key line of a block is tested for markers), that block
// is lost.
struct SwallowedMarker {
    int64_t line;
    int64_t line_end;
    std::string marker; // as it stands, with the digits after it: "Channel 11"
    int block;          // the block whose key it became
};

// A finding that the account's own reading cannot see, added from outside
// (how the curve compares with the motion as the host evaluates it).
struct AddedFinding {
    std::string warning;
    std::string advice;
};

struct FileAccount {
    std::string name;
    LineCounter counter;

    // What the first two lines say.
    FileKind kind;
    double version;
    int have_version;

    int items_known; // a scene's items were handed over (possibly none)
    std::vector<ItemSeen> items;
    std::deque<BlockRecord> blocks; // grown without moving what it holds
    std::vector<KeyNotes> notes;
    std::vector<SwallowedMarker> swallowed;
    int last_block[3];     // each channel's last block (the one in use), or -1
    int replaced_block[3]; // the block the last one replaced, or -1
    ReadObserver observer;

    // From the tracks and the path.
    int64_t lines;
    int path_made;
    int64_t points;
    int64_t repeats; // points equal to the one before
    int any_key;
    double first_time, last_time; // over the used keys, NaN left out
    int have_times;
    double start_time;

    // What others add (account_add_note): paragraphs printed before the
    // verdict, and findings after the account's own.
    std::vector<std::string> added_paragraphs;
    std::vector<AddedFinding> added_findings;
    std::string shown_item_advice; // account_add_shown_item_advice
};

// The block's key notes, or null when it has none.
const KeyNotes *notes_of(const FileAccount *account, const BlockRecord *block);

// The block that gives `channel`, or null when none does.
const BlockRecord *used_block(const FileAccount *account, int channel);

#endif
