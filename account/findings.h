// What the account finds unusual in a file, each finding decided here once:
// the report prints the list (and the paragraphs that detail each finding),
// the picture's notes print the short warnings. To add a finding, add its
// kind where it ranks, decide it in judge_file and give its words.
#ifndef SKEILO_FINDINGS_H
#define SKEILO_FINDINGS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "account/account_record.h"

// In rank order: the first finding that warns is the verdict.
enum FindingKind {
    FINDING_OLD_LAYOUT,           // an old layout without channel markers
    FINDING_NO_ITEMS,             // a scene without an item that has a motion
    FINDING_NO_CHANNEL,           // no block of channel 0, 1 or 2
    FINDING_SCENE_ONE_ITEM,       // a scene: the curve is one item's
    FINDING_SCENE_MIXED_ITEMS,    // a scene: the curve takes its channels from several items
    FINDING_MARKER_IN_TEXT,       // a marker inside other text read as a block
    FINDING_MARKER_SWALLOWED,     // a marker read as a key line: its block is lost
    FINDING_CUT_SHORT,            // the file ends inside a block
    FINDING_MISSING_KEYS,         // key lines that gave the missing key
    FINDING_COUNT_WITHOUT_NUMBER, // a block in use whose count line holds no number
    FINDING_SKIPPED,              // a block in use skipped for its count
    FINDING_SKIPPED_REPLACED,     // a skipped block that a later block replaced
    FINDING_REPLACED,             // blocks replaced by later ones for the same channel
    FINDING_TIME_ORDER,           // key times out of order, repeated or NaN
    FINDING_EARLY_START,          // the path starts before every key it uses
    FINDING_ADDED,                // added from outside the account (account_add_note)
    FINDING_REPEATED_POINTS,      // points equal to the one before
};

// Whether a finding is a warning (the picture's notes, the verdict) or only
// told in the report (what is the usual shape of the file, such as the
// replaced blocks of a scene).
enum FindingWeight { FINDING_WARNS, FINDING_TOLD };

struct Finding {
    FindingKind kind;
    FindingWeight weight;
    std::string warning; // short, for the picture
    std::string advice;  // what to do about it, for the verdict
};

// The shape of the file, gathered over its blocks once.
struct Shape {
    int scene;                     // a scene header, and blocks
    int used_item;                 // the item of the first channel in use, or NO_ITEM
    int one_item;                  // the channels in use all come from one item
    int other_items;               // items none of whose blocks are in use, with blocks
    int64_t other_blocks_replaced; // their replaced blocks
    int old_layout;
    int no_channel;
};

// Gathered over the blocks.
struct Totals {
    LineList missing; // over the blocks in use, as are the next four
    int64_t repeated;
    LineList backwards, same, nan_time;
    int64_t replaced; // motion blocks (markers alone on their line)
    int64_t keys_dropped;
    LineList replaced_lines;
    int64_t skipped_used;
    int64_t skipped_replaced;
    int64_t in_text;                                // blocks whose marker is inside other text
    std::vector<const BlockRecord *> in_text_first; // the first LINES_LISTED of them
    const BlockRecord *first_in_text_used;          // the first that gives a channel, or null
};

struct Judgement {
    Shape shape;
    Totals totals;
    std::vector<Finding> findings; // in rank order
};

Judgement judge_file(const FileAccount *account);

// The finding of `kind`, or null.
const Finding *finding_of_kind(const Judgement &judgement, FindingKind kind);

// "X and Y from the camera "Cam" at line 26, Z from the null "N" at line 4".
std::string channels_by_item(const FileAccount *account);

#endif
