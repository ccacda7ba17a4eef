// The account of one file. Everything about blocks, counts and keys comes
// from the reader's observer calls as the reader makes them; nothing here
// reads a block. The reader reports where each line ends (a position in the
// stream); a second stream over the same file turns those positions into
// line numbers, moving forward only, and on the way looks at the first two
// lines (the file's kind and version). A scene's items are the ones
// scene/ finds (those --items lists), so that each block can be told
// whose it is by where it stands.
#include "account/account.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "path/resample.h"
#include "platform/number.h"
#include "platform/text_stream.h"
#include "platform/utf8_open.h"
#include "formats/point_format.h"
#include "scene/scene.h"

enum {
    PIECE_LIMIT = 4096, // the line counter's reads; longer lines come in pieces
    LINES_LISTED = 5,   // line numbers listed before "and N more"
    TEXT_SHOWN = 40,    // characters of a line quoted in the report
    OLDEST_CURRENT = 3, // the first version of the layout with channel markers
};

static const char *const AXIS_NAME[3] = {"X", "Y", "Z"};

// The account's own types, kept to this file.
namespace {

// An item of a scene, as scene/ finds it.
struct ItemSeen {
    const char *kind; // object, null, light, camera, bone
    std::string name;
    int64_t line;     // the line that adds it
    int64_t added_at; // where that line starts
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

struct BlockRecord {
    int channel;
    int64_t line;       // the line that held the marker
    int64_t line_end;   // where the reader's read of that line ended
    std::string marker; // the marker as it stands: "Channel 11"
    int item;           // the scene item it belongs to, or -1
    int64_t count_line;
    std::string count_text; // the count line, trimmed
    double number;          // what the count line reads as
    int32_t count;          // the count taken (-1: none)
    int skipped;
    int replaced;         // a later block for the same channel came
    int32_t keys_dropped; // the keys it held when that happened
    int32_t usable;
    LineList missing; // key lines that gave the missing key
    int32_t repeated; // keys repeated after the end of the file
    int64_t repeated_line;
    // Time order of the block's keys, in the order read.
    int have_time;
    double last_time;
    LineList backwards; // time below the key before
    LineList same;      // time equal to the key before
    LineList nan_time;
};

// A key line that holds a marker: unless the block it names is found right
// after it (the last key line of a block is tested for markers), that block
// is lost.
struct SwallowedMarker {
    int64_t line;
    int64_t line_end;
    std::string marker;
    int block; // the block whose key it became
};

} // namespace

struct FileAccount {
    std::string name;

    // The line counter.
    TextStream stream;
    char piece[PIECE_LIMIT];
    int64_t piece_end;  // position just after the piece read last
    int64_t piece_line; // its line number
    int64_t next_line;  // the line number of the next byte
    int at_line_start;
    int stream_done;

    // What the first two lines say.
    int kind; // FILE_OTHER, FILE_MOTION or FILE_SCENE
    double version;
    int have_version;

    std::vector<ItemSeen> items;
    std::vector<BlockRecord> blocks;
    std::vector<SwallowedMarker> swallowed;
    int last_block[3]; // each channel's last block, or -1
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

    // What others add (account_add_note): paragraphs before the verdict,
    // and findings after the account's own as warning and advice.
    std::vector<std::string> notes;
    std::vector<std::pair<std::string, std::string>> added_findings;
};

enum { FILE_OTHER, FILE_MOTION, FILE_SCENE };

// --- Numbering lines and recognising shapes --------------------------------

static std::string trimmed(const char *text) {
    const char *start = text;
    while (*start == ' ' || *start == '\t') {
        start++;
    }
    size_t length = strlen(start);
    while (length > 0 && (start[length - 1] == '\n' || start[length - 1] == '\r' ||
                          start[length - 1] == ' ' || start[length - 1] == '\t')) {
        length--;
    }
    return std::string(start, length);
}

// `text` shortened for quoting.
static std::string quoted(const std::string &text) {
    if (text.size() <= TEXT_SHOWN) {
        return "\"" + text + "\"";
    }
    return "\"" + text.substr(0, TEXT_SHOWN) + "...\"";
}

// Looks at the first two lines: the kind and version of the file.
static void recognise_line(FileAccount *account, const char *text, int64_t number) {
    std::string line = trimmed(text);
    if (number == 1) {
        account->kind = line == "LWMO" ? FILE_MOTION : line == "LWSC" ? FILE_SCENE : FILE_OTHER;
    } else if (number == 2 && account->kind != FILE_OTHER) {
        const char *end = nullptr;
        account->version = text_to_double(line.c_str(), &end);
        account->have_version = end != line.c_str();
    }
}

// Reads the next piece of the file. Returns 0 at its end.
static int read_piece(FileAccount *account) {
    if (account->stream_done) {
        return 0;
    }
    int64_t start = text_stream_position(&account->stream);
    if (!text_stream_read_line(&account->stream, account->piece, PIECE_LIMIT)) {
        account->stream_done = 1;
        return 0;
    }
    int64_t end = text_stream_position(&account->stream);
    account->piece_end = end;
    account->piece_line = account->next_line;
    if (account->at_line_start) {
        recognise_line(account, account->piece, account->next_line);
    }
    // The piece's bytes are all in the buffer, NULs included: its length is
    // what the stream took, and a whole line ends with its newline.
    account->at_line_start = account->piece[end - start - 1] == '\n';
    if (account->at_line_start) {
        account->next_line++;
    }
    return 1;
}

// The number of the line that holds the byte before `position`, where a
// read of the reader ended: the line that read took or ended in. Positions
// asked for never go back.
static int64_t line_at(FileAccount *account, int64_t position) {
    while (account->piece_end < position && read_piece(account)) {
    }
    return account->piece_line;
}

// --- The reader's events ----------------------------------------------------

static BlockRecord *block_of(FileAccount *account, int channel) {
    return &account->blocks[(size_t)account->last_block[channel]];
}

static void add_line(LineList *list, int64_t line, int64_t keys) {
    if (!list->first.empty() && list->first.back().line == line) {
        list->first.back().keys += keys;
    } else if (list->first.size() < LINES_LISTED) {
        list->first.push_back(ListedLine{line, keys});
    }
    list->total += keys;
}

// The marker for `channel` in `line` as it stands, with every digit that
// follows it: "Channel 11" for a block read as channel 1.
static std::string marker_in(const char *line, int channel) {
    char wanted[] = "Channel 0";
    wanted[8] = (char)('0' + channel);
    const char *at = strstr(line, wanted);
    if (at == nullptr) {
        return wanted;
    }
    size_t length = 8;
    while (at[length] >= '0' && at[length] <= '9') {
        length++;
    }
    return std::string(at, length);
}

static void on_block_found(void *context, int channel, const char *line, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    if (!account->swallowed.empty() && account->swallowed.back().line_end == line_end) {
        account->swallowed.pop_back(); // the last key line's marker is found after all
    }
    if (account->last_block[channel] >= 0) {
        block_of(account, channel)->replaced = 1;
    }
    BlockRecord block = BlockRecord();
    block.channel = channel;
    block.line = line_at(account, line_end);
    block.marker = marker_in(line, channel);
    block.line_end = line_end;
    block.item = -1;
    block.count = -1;
    account->blocks.push_back(block);
    account->last_block[channel] = (int)account->blocks.size() - 1;
}

static void on_count_read(void *context, int channel, const char *line, double number,
                          int32_t count, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    BlockRecord *block = block_of(account, channel);
    block->count_line = line_at(account, line_end);
    block->count_text = trimmed(line);
    block->number = number;
    block->count = count;
}

// A replaced block is marked as such when the next block for its channel is
// found, whether or not it held keys; this says how many it held.
static void on_block_replaced(void *context, int channel, int32_t count) {
    FileAccount *account = (FileAccount *)context;
    for (size_t i = account->blocks.size(); i-- > 0;) {
        if (account->blocks[i].channel == channel && account->blocks[i].replaced) {
            account->blocks[i].keys_dropped = count;
            return;
        }
    }
}

static void on_block_skipped(void *context, int channel) {
    block_of((FileAccount *)context, channel)->skipped = 1;
}

// Time order as the merge meets it: a key whose time is not above the one
// before it stops the blend there.
static void note_time(BlockRecord *block, double time, int64_t line, int64_t times) {
    if (isnan(time)) {
        add_line(&block->nan_time, line, times);
    } else if (block->have_time && !isnan(block->last_time) && time < block->last_time) {
        add_line(&block->backwards, line, 1);
    } else if (block->have_time && time == block->last_time) {
        add_line(&block->same, line, 1);
    }
    block->have_time = 1;
    block->last_time = time;
}

static void on_key_read(void *context, int channel, int32_t, const char *line, MotionKey key,
                        int usable, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    BlockRecord *block = block_of(account, channel);
    int64_t number = line_at(account, line_end);
    if (usable) {
        block->usable++;
    } else {
        add_line(&block->missing, number, 1);
    }
    note_time(block, key.time, number, 1);
    for (int named = 0; named < 3 && strstr(line, "Channel ") != nullptr; named++) {
        std::string marker = marker_in(line, named);
        if (strstr(line, marker.c_str()) != nullptr) {
            account->swallowed.push_back(
                SwallowedMarker{number, line_end, marker, account->last_block[channel]});
            break;
        }
    }
}

static void on_keys_repeated(void *context, int channel, int32_t first, int32_t count,
                             MotionKey key, int usable, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    BlockRecord *block = block_of(account, channel);
    int64_t number = line_at(account, line_end);
    block->repeated = count - first;
    block->repeated_line = number;
    if (!usable) {
        add_line(&block->missing, number, count - first);
    }
    note_time(block, key.time, number, count - first);
    if (count - first > 1 && !isnan(key.time)) {
        add_line(&block->same, number, count - first - 1);
    }
}

FileAccount *account_start(const char *name) {
    FileAccount *account = new (std::nothrow) FileAccount();
    if (account == nullptr) {
        return nullptr;
    }
    if (!text_stream_open_utf8(&account->stream, name)) {
        delete account;
        return nullptr;
    }
    account->name = name;
    account->next_line = 1;
    account->at_line_start = 1;
    for (int channel = 0; channel < 3; channel++) {
        account->last_block[channel] = -1;
    }
    account->observer.context = account;
    account->observer.block_found = on_block_found;
    account->observer.count_read = on_count_read;
    account->observer.block_replaced = on_block_replaced;
    account->observer.block_skipped = on_block_skipped;
    account->observer.key_read = on_key_read;
    account->observer.keys_repeated = on_keys_repeated;
    return account;
}

const ReadObserver *account_observer(FileAccount *account) {
    return &account->observer;
}

void account_add_note(FileAccount *account, const std::string &paragraph,
                      const std::string &warning, const std::string &advice) {
    if (!paragraph.empty()) {
        account->notes.push_back(paragraph);
    }
    if (!warning.empty() || !advice.empty()) {
        account->added_findings.push_back({warning, advice});
    }
}

void account_free(FileAccount *account) {
    if (account != nullptr) {
        text_stream_close(&account->stream);
        delete account;
    }
}

// --- A scene's items ----------------------------------------------------------

// Gives each block the item it follows: the last item whose adding line
// stands before its marker. Without the items (a scene that cannot be read
// whole, or an old one) no block has an owner.
void account_assign_items(FileAccount *account, const Scene *scene) {
    for (int32_t i = 0; i < scene->count; i++) {
        const SceneItem *item = &scene->items[i];
        account->items.push_back(ItemSeen{
            scene_kind_name(item->kind),
            std::string((const char *)scene->text + item->name_start, (size_t)item->name_length),
            item->line, item->added_at});
    }
    // The blocks come in the order of the file, as the items do.
    size_t next = 0;
    for (BlockRecord &block : account->blocks) {
        while (next < account->items.size() && account->items[next].added_at < block.line_end) {
            next++;
        }
        block.item = (int)next - 1;
    }
}

int account_is_scene(const FileAccount *account) {
    return account->kind == FILE_SCENE;
}

// --- The path ---------------------------------------------------------------

static int same_point(const PathPoint *a, const PathPoint *b) {
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

void account_finish(FileAccount *account, const MotionTracks *tracks, const PathPoint *points,
                    int32_t count, int path_made) {
    // The rest of the file, for the count of lines.
    while (read_piece(account)) {
    }
    account->lines = account->next_line - 1 + (account->at_line_start ? 0 : 1);

    for (int channel = 0; channel < 3; channel++) {
        const ChannelTrack *track = &tracks->tracks[channel];
        for (int32_t i = 0; i < track->count; i++) {
            double time = track->keys[i].time;
            account->any_key = 1;
            if (isnan(time)) {
                continue;
            }
            if (!account->have_times || time < account->first_time) {
                account->first_time = time;
            }
            if (!account->have_times || time > account->last_time) {
                account->last_time = time;
            }
            account->have_times = 1;
        }
    }
    account->start_time = tracks->startTime;

    if (path_made) {
        account->path_made = 1;
        account->points = count;
        for (int32_t i = 1; i < count; i++) {
            account->repeats += same_point(&points[i], &points[i - 1]);
        }
    } else {
        account->points = count_path_points(tracks);
    }
}

// --- Words ------------------------------------------------------------------

static std::string number_text(double value) {
    char text[NUMBER_TEXT_SIZE];
    format_short_number(text, value);
    return text;
}

static std::string int_text(int64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%lld", (long long)value);
    return text;
}

static std::string plural(int64_t count, const char *one, const char *many) {
    return int_text(count) + " " + (count == 1 ? one : many);
}

// "line 4", "lines 4, 9 and 12", "lines 4, 9 (3 keys), 12, 15, 20 and 7 more
// keys": a line that gave several keys says how many.
static std::string lines_text(const LineList &list, const char *one = "key",
                              const char *many = "keys") {
    std::string text = list.first.size() == 1 ? "line " : "lines ";
    int64_t listed = 0;
    for (size_t i = 0; i < list.first.size(); i++) {
        if (i > 0) {
            text += i + 1 == list.first.size() && list.total == listed + list.first[i].keys
                        ? " and "
                        : ", ";
        }
        text += int_text(list.first[i].line);
        if (list.first[i].keys > 1) {
            text += " (" + plural(list.first[i].keys, one, many) + ")";
        }
        listed += list.first[i].keys;
    }
    if (list.total > listed) {
        text += " and " + int_text(list.total - listed) + " more " +
                (list.total - listed == 1 ? one : many);
    }
    return text;
}

static std::string item_text(const FileAccount *account, int item) {
    if (item < 0) {
        return "no item";
    }
    const ItemSeen &it = account->items[(size_t)item];
    std::string text = std::string("the ") + it.kind;
    if (!it.name.empty()) {
        text += " " + quoted(it.name);
    }
    return text + " at line " + int_text(it.line);
}

static std::string block_text(const BlockRecord &block) {
    std::string text = "line " + int_text(block.line) + ": " + block.marker;
    if (block.marker.size() != 9) {
        text += ", read as channel " + int_text(block.channel);
    }
    return text;
}

namespace {

// What the shape of the file says: a scene, the old layout, or no channel.
struct Shape {
    int scene;        // several items' blocks, or a scene header
    int used_item;    // the item whose blocks the command uses, or -1
    int other_items;  // items other than that one with blocks
    int64_t replaced; // blocks replaced, of those other items
    int old_layout;
    int no_channel;
};

} // namespace

static int used_block(const FileAccount *account, int channel) {
    return account->last_block[channel];
}

static Shape shape_of(const FileAccount *account) {
    Shape shape = Shape();
    shape.used_item = -1;
    for (int channel = 2; channel >= 0; channel--) {
        int used = used_block(account, channel);
        if (used >= 0) {
            shape.used_item = account->blocks[(size_t)used].item;
        }
    }
    std::vector<int> seen;
    for (const BlockRecord &block : account->blocks) {
        if (block.item == shape.used_item) {
            continue;
        }
        shape.replaced += block.replaced;
        int known = 0;
        for (int item : seen) {
            known |= item == block.item;
        }
        if (!known) {
            seen.push_back(block.item);
        }
    }
    shape.other_items = (int)seen.size();
    shape.no_channel = account->blocks.empty();
    shape.scene = account->kind == FILE_SCENE && !shape.no_channel;
    shape.old_layout = shape.no_channel && account->kind != FILE_OTHER && account->have_version &&
                       account->version < OLDEST_CURRENT;
    return shape;
}

namespace {

// Gathered over the blocks in use.
struct Totals {
    LineList missing;
    int64_t repeated;
    int64_t replaced;
    int64_t skipped;
    LineList backwards, same, nan_time;
};

} // namespace

static void add_list(LineList *to, const LineList &from) {
    int64_t listed = 0;
    for (const ListedLine &entry : from.first) {
        if (to->first.size() < LINES_LISTED) {
            add_line(to, entry.line, entry.keys);
            listed += entry.keys;
        }
    }
    to->total += from.total - listed;
}

static Totals totals_of(const FileAccount *account) {
    Totals totals = Totals();
    for (const BlockRecord &block : account->blocks) {
        totals.replaced += block.replaced;
        totals.skipped += block.skipped;
    }
    for (int channel = 0; channel < 3; channel++) {
        int used = used_block(account, channel);
        if (used < 0) {
            continue;
        }
        const BlockRecord &block = account->blocks[(size_t)used];
        add_list(&totals.missing, block.missing);
        totals.repeated += block.repeated;
        add_list(&totals.backwards, block.backwards);
        add_list(&totals.same, block.same);
        add_list(&totals.nan_time, block.nan_time);
    }
    return totals;
}

// Whether a number starts the block's count line (a line without one gives
// the count 0).
static int count_has_number(const BlockRecord &block) {
    const char *end = nullptr;
    text_to_double(block.count_text.c_str(), &end);
    return end != block.count_text.c_str();
}

// Why a block gave no keys.
static std::string skip_reason(const BlockRecord &block) {
    std::string count = "count line " + int_text(block.count_line) + " " + quoted(block.count_text);
    if (block.count >= 0) {
        return count + ": " + plural(block.count, "key", "keys") + " cannot be allocated";
    }
    if (isnan(block.number) || block.number <= -2147483649.0 || block.number >= 2147483648.0) {
        return count + " holds no whole number the command can take";
    }
    return count + " is negative";
}

namespace {

// The findings, most important first: each a short warning (for the
// picture) and what to do about it (the verdict takes the first).
struct Finding {
    std::string warning;
    std::string advice;
};

} // namespace

static std::vector<Finding> findings_of(const FileAccount *account) {
    std::vector<Finding> findings;
    Shape shape = shape_of(account);
    Totals totals = totals_of(account);
    if (shape.old_layout) {
        findings.push_back(
            {std::string("old ") + (account->kind == FILE_SCENE ? "scene" : "motion") +
                 " layout without channel markers: the curve is empty",
             "this old layout gives an empty curve: load the " +
                 std::string(account->kind == FILE_SCENE ? "scene" : "motion") +
                 " in a current LightWave and save it again, then use the new file"});
    } else if (shape.no_channel) {
        findings.push_back({"no block of channel 0, 1 or 2: the curve is empty",
                            "the file holds no X, Y or Z position channel: save the motion of a "
                            "moving item from Layout (Save Motion File) and use that file"});
    }
    if (shape.scene) {
        std::string item = item_text(account, shape.used_item);
        findings.push_back({"scene file: only the motion of " + item + " is shown",
                            "this is a scene: the curve shows only " + item +
                                "; take the item you want out with skeilo-path --extract ITEM " +
                                account->name + " OUT.mot"});
    }
    if (!account->swallowed.empty()) {
        const SwallowedMarker &lost = account->swallowed.front();
        findings.push_back({"a block was read as keys of the block before it",
                            "line " + int_text(lost.line) + " (" + lost.marker +
                                ") was read as a key line, so its block is lost: the block "
                                "before it announces more keys than it holds; correct that count"});
    }
    if (totals.repeated > 0) {
        findings.push_back({"the file ends inside a block: " +
                                plural(totals.repeated, "key repeats", "keys repeat") +
                                " its last line",
                            "the file is cut short: save the motion again"});
    }
    if (totals.missing.total > 0) {
        findings.push_back({plural(totals.missing.total, "key", "keys") +
                                " from lines without a key (0.00001 at time 0)",
                            "a count announces more keys than its block holds, or the file is "
                            "cut short: correct the count or save the motion again"});
    }
    for (int channel = 0; channel < 3; channel++) {
        int used = used_block(account, channel);
        if (used >= 0 && !count_has_number(account->blocks[(size_t)used])) {
            const BlockRecord &block = account->blocks[(size_t)used];
            findings.push_back(
                {"a count line without a number: channel " + int_text(channel) + " is empty",
                 "count line " + int_text(block.count_line) + " of the block at line " +
                     int_text(block.line) +
                     " holds no number, so that block is read as empty: the lines of the "
                     "block are not where the command expects them; save the motion again"});
            break;
        }
    }
    if (totals.skipped > 0) {
        findings.push_back({plural(totals.skipped, "block", "blocks") + " skipped for the count",
                            "a block's count cannot be used, so its channel is empty: correct "
                            "the count line"});
    }
    if (!shape.scene && totals.replaced > 0) {
        findings.push_back({plural(totals.replaced, "block", "blocks") +
                                " replaced by a later block for the same channel",
                            "only the last block of each channel counts: remove the earlier "
                            "ones or save the motion again"});
    }
    if (totals.backwards.total + totals.same.total + totals.nan_time.total > 0) {
        findings.push_back({"key times out of order, repeated or not a number: no blend there",
                            "keys out of time order are not blended: save the motion again "
                            "from Layout, which writes its keys in time order"});
    }
    if (account->any_key && account->have_times && account->start_time < account->first_time) {
        findings.push_back({"the path starts before every key it uses",
                            "a key read before the used blocks (a replaced block) starts the "
                            "path early: the first point comes before the first key and the "
                            "last key's point is not made"});
    }
    if (account->repeats > 0) {
        findings.push_back(
            {plural(account->repeats, "point repeats", "points repeat") + " the one before",
             "points repeat where keys hold the position still (keys of rotation "
             "or scale): nothing is wrong, the curve just has several points at "
             "one place"});
    }
    for (const auto &added : account->added_findings) {
        findings.push_back({added.first, added.second});
    }
    return findings;
}

std::vector<std::string> account_warnings(const FileAccount *account) {
    std::vector<std::string> warnings;
    for (const Finding &finding : findings_of(account)) {
        warnings.push_back(finding.warning);
    }
    return warnings;
}

// --- The report -------------------------------------------------------------

enum { REPORT_WIDTH = 78 };

// Prints one paragraph wrapped at REPORT_WIDTH columns between words, its
// later lines indented by two blanks.
static void print_wrapped(FILE *out, const std::string &text) {
    size_t start = 0;
    size_t width = REPORT_WIDTH;
    while (text.size() - start > width) {
        size_t cut = text.rfind(' ', start + width);
        if (cut == std::string::npos || cut <= start) {
            cut = text.find(' ', start + width);
            if (cut == std::string::npos) {
                break;
            }
        }
        fprintf(out, "%s\n  ", text.substr(start, cut - start).c_str());
        start = cut + 1;
        width = REPORT_WIDTH - 2;
    }
    fprintf(out, "%s\n", text.substr(start).c_str());
}

// Whether the blocks in use all belong to one item (then the scene's
// paragraph names it once).
static int one_item_used(const FileAccount *account) {
    int item = -2;
    for (int channel = 0; channel < 3; channel++) {
        int used = used_block(account, channel);
        if (used >= 0) {
            int owner = account->blocks[(size_t)used].item;
            if (item != -2 && owner != item) {
                return 0;
            }
            item = owner;
        }
    }
    return 1;
}

static std::string channel_text(const FileAccount *account, const Shape &shape, int channel) {
    std::string text = "Channel " + int_text(channel) + " (" + AXIS_NAME[channel] + "): ";
    int used = used_block(account, channel);
    if (used < 0) {
        return text + "no block found: the channel is empty.";
    }
    const BlockRecord &block = account->blocks[(size_t)used];
    text += block_text(block);
    if (shape.scene && !one_item_used(account)) {
        text += " (" + item_text(account, block.item) + ")";
    }
    if (block.skipped) {
        return text + "; skipped: " + skip_reason(block) + "; the channel is empty.";
    }
    text += "; count " + int_text(block.count);
    if ((double)block.count != block.number || !count_has_number(block)) {
        text += " (count line " + int_text(block.count_line) + " reads " +
                quoted(block.count_text) + ")";
    }
    int32_t read = block.count - block.repeated;
    if (read == 0) {
        return text + "; no key line read.";
    }
    return text + "; " + int_text(block.usable) + " of " + plural(read, "key line", "key lines") +
           " held a key.";
}

void account_print(const FileAccount *account, FILE *out) {
    Shape shape = shape_of(account);
    Totals totals = totals_of(account);
    print_wrapped(out, "How the command reads " + account->name + " (" +
                           plural(account->lines, "line", "lines") + "):");

    if (shape.scene) {
        std::string text = "This is a scene file. The command reads every item's channel blocks "
                           "in turn, each replacing the one before for the same channel, so it "
                           "uses the channels of the last item whose blocks it read";
        if (one_item_used(account)) {
            text += ": " + item_text(account, shape.used_item);
        }
        text += ".";
        if (shape.other_items > 0) {
            text += " " + plural(shape.replaced, "block", "blocks") + " of " +
                    plural(shape.other_items, "other item", "other items") + " were replaced.";
        }
        print_wrapped(out, text + " Take out the item you want with --extract.");
    }
    if (shape.old_layout) {
        print_wrapped(out, std::string("This is the old ") +
                               (account->kind == FILE_SCENE ? "scene" : "motion") +
                               " layout (version " + number_text(account->version) +
                               ") without channel markers: the command finds no channel in it "
                               "and gives an empty curve. Save it again from a current "
                               "LightWave.");
    } else if (shape.no_channel) {
        print_wrapped(out, "No block of channel 0, 1 or 2 was found: the curve is empty.");
    }

    fputc('\n', out);
    for (int channel = 0; channel < 3; channel++) {
        print_wrapped(out, channel_text(account, shape, channel));
    }

    if (totals.missing.total > 0) {
        print_wrapped(out, "Key lines without a key, each giving the key 0.00001 at time 0: " +
                               lines_text(totals.missing) + ".");
    }
    for (int channel = 0; channel < 3; channel++) {
        int used = used_block(account, channel);
        if (used >= 0 && account->blocks[(size_t)used].repeated > 0) {
            const BlockRecord &block = account->blocks[(size_t)used];
            print_wrapped(out, "The file ends inside channel " + int_text(channel) + "'s block: " +
                                   (block.repeated == 1
                                        ? std::string("its last key repeats")
                                        : "its last " + int_text(block.repeated) + " keys repeat") +
                                   " the last line read (line " + int_text(block.repeated_line) +
                                   ").");
        }
    }
    for (const SwallowedMarker &lost : account->swallowed) {
        print_wrapped(out, "Line " + int_text(lost.line) + " holds a marker (" + lost.marker +
                               ") but was read as a key line of the block at line " +
                               int_text(account->blocks[(size_t)lost.block].line) +
                               ": that block is lost.");
    }
    if (totals.replaced > 0) {
        LineList replaced = LineList();
        int64_t dropped = 0;
        for (const BlockRecord &block : account->blocks) {
            if (block.replaced) {
                add_line(&replaced, block.line, 1);
                dropped += block.keys_dropped;
            }
        }
        print_wrapped(out, "Replaced by a later block for the same channel: " +
                               plural(totals.replaced, "block", "blocks") + " (at " +
                               lines_text(replaced, "block", "blocks") + "), and with them " +
                               plural(dropped, "key", "keys") + ".");
    }
    for (const BlockRecord &block : account->blocks) {
        if (block.skipped && block.replaced) {
            print_wrapped(out, "Skipped: the block at " + block_text(block) + ": " +
                                   skip_reason(block) + ".");
        }
    }
    const struct {
        const LineList *list;
        const char *what;
    } order[] = {
        {&totals.backwards, "earlier than the key before"},
        {&totals.same, "the same as the key before"},
        {&totals.nan_time, "not a number"},
    };
    for (const auto &entry : order) {
        if (entry.list->total > 0) {
            print_wrapped(out, std::string("Key times ") + entry.what +
                                   " (no blend there): " + lines_text(*entry.list) + ".");
        }
    }

    fputc('\n', out);
    std::string path = "Path: " + plural(account->points, "point", "points");
    if (account->have_times) {
        path += account->first_time == account->last_time
                    ? ", keys at time " + number_text(account->first_time)
                    : ", keys from time " + number_text(account->first_time) + " to " +
                          number_text(account->last_time);
    }
    if (account->repeats > 0) {
        path +=
            "; " + plural(account->repeats, "point repeats", "points repeat") + " the one before";
    }
    if (!account->path_made) {
        path += " (too many to make here)";
    }
    print_wrapped(out, path + ".");
    if (account->any_key && account->have_times && account->start_time < account->first_time) {
        print_wrapped(out, "The path starts at time " + number_text(account->start_time) +
                               ", before every key it uses (a key of a replaced block set it): "
                               "its first point comes before the first key, and the last key's "
                               "point is not made.");
    }

    for (const std::string &note : account->notes) {
        print_wrapped(out, note);
    }

    // The verdict stays on one line, whatever its length.
    std::vector<Finding> findings = findings_of(account);
    if (findings.empty()) {
        fputs("Verdict: nothing unusual; the curve follows the keys as they stand.\n", out);
    } else {
        fprintf(out, "Verdict: %s.\n", findings.front().advice.c_str());
    }
}
