#include "scene/scene.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "motion/motion_reader.h"
#include "platform/heap.h"
#include "platform/number.h"

// --- Lines ------------------------------------------------------------------

// One line of the text: its bytes are [start, end), without the line end;
// `next` is where the following line starts (the text's size after the last).
// A line ends at an LF, a CR LF or a CR alone, as the host reads lines.
struct Line {
    int64_t start;
    int64_t end;
    int64_t next;
    int crlf; // it ends in a CR (alone or before an LF)
};

static Line line_at(const Scene *scene, int64_t at) {
    // One pass over the bytes: a text with CR line ends alone has no LF to
    // find quickly, and a search for it on every line would go on to the end.
    const unsigned char *text = scene->text;
    int64_t end = at;
    while (end < scene->size && text[end] != '\n' && text[end] != '\r') {
        end++;
    }
    Line line;
    line.start = at;
    line.end = end;
    line.crlf = end < scene->size && text[end] == '\r';
    line.next =
        end + (end < scene->size) + (line.crlf && end + 1 < scene->size && text[end + 1] == '\n');
    return line;
}

int64_t scene_line_end(const Scene *scene, int64_t at, int64_t *next) {
    Line line = line_at(scene, at);
    *next = line.next;
    return line.end;
}

int64_t scene_line_number(const Scene *scene, int64_t at) {
    int64_t number = 1;
    for (int64_t start = 0; start < scene->size;) {
        start = line_at(scene, start).next;
        if (start > at) {
            break;
        }
        number++;
    }
    return number;
}

// A CR ends a line; in the blanks it stands for white space as the C
// library's reading of words takes it.
static int is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

static int64_t skip_blanks(const Scene *scene, int64_t at, int64_t end) {
    while (at < end && is_blank(scene->text[at])) {
        at++;
    }
    return at;
}

static int64_t token_end(const Scene *scene, int64_t at, int64_t end) {
    while (at < end && !is_blank(scene->text[at])) {
        at++;
    }
    return at;
}

static int span_is(const Scene *scene, int64_t start, int64_t end, const char *word) {
    size_t length = strlen(word);
    return end - start == (int64_t)length && memcmp(scene->text + start, word, length) == 0;
}

// The line's first word, when it stands at the start of the line.
static int first_word_is(const Scene *scene, const Line *line, const char *word) {
    return span_is(scene, line->start, token_end(scene, line->start, line->end), word);
}

// --- Items ------------------------------------------------------------------

// The item lines, and how each names its item. Objects and nulls give the
// name on their own line; lights, cameras and bones on a name line after it.
// Newer scenes give an item an id (eight hex digits) after the word, older
// ones do not.
struct ItemLine {
    const char *word;
    int kind;
    int skip_layer;        // the layer number stands before the id
    const char *name_line; // the word of the line that names the item, or null
};

static const ItemLine ITEM_LINES[] = {
    {"LoadObjectLayer", SCENE_OBJECT, 1, nullptr}, {"LoadObject", SCENE_OBJECT, 0, nullptr},
    {"AddNullObject", SCENE_NULL, 0, nullptr},     {"AddLight", SCENE_LIGHT, 0, "LightName"},
    {"AddCamera", SCENE_CAMERA, 0, "CameraName"},  {"AddBone", SCENE_BONE, 0, "BoneName"},
};
enum { ITEM_LINE_COUNT = sizeof ITEM_LINES / sizeof ITEM_LINES[0] };

static const char *const MOTION_LINES[] = {"ObjectMotion", "LightMotion", "CameraMotion",
                                           "BoneMotion"};

// An item id: eight hex digits followed by more text, so that a name made of
// eight hex digits alone is still taken as the name.
static int is_item_id(const Scene *scene, int64_t at, int64_t end) {
    int64_t stop = token_end(scene, at, end);
    if (stop - at != 8 || skip_blanks(scene, stop, end) == end) {
        return 0;
    }
    for (int64_t i = at; i < stop; i++) {
        unsigned char c = scene->text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
            return 0;
        }
    }
    return 1;
}

// The name that stands on an item line after the word (and the layer and
// id, where the line has them): the rest of the line.
static void name_on_item_line(const Scene *scene, const Line *line, const ItemLine *kind,
                              SceneItem *item) {
    int64_t at = skip_blanks(scene, token_end(scene, line->start, line->end), line->end);
    if (kind->skip_layer) {
        at = skip_blanks(scene, token_end(scene, at, line->end), line->end);
    }
    if (is_item_id(scene, at, line->end)) {
        at = skip_blanks(scene, token_end(scene, at, line->end), line->end);
    }
    item->name_start = at;
    item->name_length = line->end - at;
}

// The item line `line` is, or null.
static const ItemLine *item_line_kind(const Scene *scene, const Line *line) {
    unsigned char first = line->start < line->end ? scene->text[line->start] : 0;
    if (first != 'A' && first != 'L') {
        return nullptr; // every item word starts so: most lines end here
    }
    const ItemLine *kind = nullptr;
    for (int k = 0; k < ITEM_LINE_COUNT; k++) {
        if (first_word_is(scene, line, ITEM_LINES[k].word)) {
            kind = &ITEM_LINES[k];
        }
    }
    return kind;
}

// Where the scan stands: the line at `at` is line `number`.
struct Cursor {
    int64_t at;
    int64_t number;
};

static void next_line(Cursor *cursor, const Line *line) {
    cursor->at = line->next;
    cursor->number++;
}

// The braces of a line. Those inside a quoted text are not counted; a quote
// with no partner on the line quotes nothing.
struct Braces {
    int64_t opened;
    int64_t closed;
};

static Braces braces_of(const Scene *scene, const Line *line) {
    Braces braces = {0, 0};
    int quotes_left = 1;
    for (int64_t at = line->start; at < line->end; at++) {
        unsigned char c = scene->text[at];
        if (c == '{') {
            braces.opened++;
        } else if (c == '}') {
            braces.closed++;
        } else if (c == '"' && quotes_left) {
            const void *partner = memchr(scene->text + at + 1, '"', (size_t)(line->end - at - 1));
            if (partner != nullptr) {
                at = (const unsigned char *)partner - scene->text;
            } else {
                quotes_left = 0; // no later quote either
            }
        }
    }
    return braces;
}

enum BlockEnd { BLOCK_CLOSED, BLOCK_CLOSED_TOO_OFTEN, BLOCK_NOT_CLOSED, BLOCK_NOT_OPENED };

// Reads the channel block whose channel line is at `cursor`: its braces
// open on that line or the next and it ends with the line that closes them.
// Leaves the cursor after the block's last line, whose place is in `last`.
// A block never reaches into the next item or past the text.
static int read_block(const Scene *scene, Cursor *cursor, Cursor *last) {
    int64_t depth = 0;
    int opened = 0;
    for (int index = 0;; index++) {
        Line line = line_at(scene, cursor->at);
        Braces braces = braces_of(scene, &line);
        depth += braces.opened - braces.closed;
        opened |= braces.opened > 0;
        *last = *cursor;
        next_line(cursor, &line);
        if (opened && depth <= 0) {
            return depth < 0 ? BLOCK_CLOSED_TOO_OFTEN : BLOCK_CLOSED;
        }
        if (!opened && (index == 1 || depth < 0)) {
            return BLOCK_NOT_OPENED;
        }
        if (cursor->at >= scene->size) {
            return opened ? BLOCK_NOT_CLOSED : BLOCK_NOT_OPENED;
        }
        Line after = line_at(scene, cursor->at);
        if (item_line_kind(scene, &after) != nullptr) {
            return opened ? BLOCK_NOT_CLOSED : BLOCK_NOT_OPENED;
        }
    }
}

// Keeps the first damage of an item's blocks.
static void note_damage(SceneItem *item, int damage, const Cursor *where, const Cursor *cut) {
    if (item->damage == SCENE_WHOLE) {
        item->damage = damage;
        item->damage_at = where->at;
        item->damage_line = where->number;
        item->cut_at = cut->at;
        item->cut_line = cut->number;
    }
}

static int first_word_after_blanks_is(const Scene *scene, const Line *line, const char *word) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    return span_is(scene, at, token_end(scene, at, line->end), word);
}

// A "{ Envelope" line: a channel block's first line.
static int opens_envelope(const Scene *scene, const Line *line) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    if (at >= line->end || scene->text[at] != '{') {
        return 0;
    }
    at = skip_blanks(scene, at + 1, line->end);
    return span_is(scene, at, token_end(scene, at, line->end), "Envelope");
}

// A line that introduces an envelope of another setting, "LightIntensity
// (envelope)": the block after it is no channel's.
static int introduces_envelope(const Scene *scene, const Line *line) {
    static const char WORD[] = "(envelope)";
    const int64_t length = sizeof WORD - 1;
    int64_t end = line->end;
    while (end > line->start && is_blank(scene->text[end - 1])) {
        end--;
    }
    return end - line->start >= length && memcmp(scene->text + end - length, WORD, length) == 0;
}

// A "Channel N" line.
static int is_channel_line(const Scene *scene, const Line *line) {
    if (!first_word_after_blanks_is(scene, line, "Channel")) {
        return 0;
    }
    int64_t at = skip_blanks(scene, line->start, line->end);
    at = skip_blanks(scene, token_end(scene, at, line->end), line->end);
    int64_t stop = token_end(scene, at, line->end);
    if (stop == at) {
        return 0;
    }
    // The text has no terminator: the digits are counted within the word.
    for (int64_t i = at; i < stop; i++) {
        if (scene->text[i] < '0' || scene->text[i] > '9') {
            return 0;
        }
    }
    return 1;
}

// The blocks of an item stopped at the line at `cursor`, which is no Channel
// line, no item's line and not past the text. Notes the damage when the host
// would lose its place there: a closing brace with no block open, a channel
// block with no Channel line before it, or more Channel lines of the item
// further on.
static void check_where_blocks_stop(const Scene *scene, const Cursor *cursor, SceneItem *item) {
    Line stop = line_at(scene, cursor->at);
    Braces braces = braces_of(scene, &stop);
    if (braces.closed > braces.opened) {
        note_damage(item, SCENE_BRACE_UNOPENED, cursor, cursor);
        return;
    }
    if (opens_envelope(scene, &stop)) {
        note_damage(item, SCENE_BLOCK_UNNAMED, cursor, cursor);
        return;
    }
    Cursor later = *cursor;
    next_line(&later, &stop);
    if (later.at < scene->size && !introduces_envelope(scene, &stop)) {
        Line after = line_at(scene, later.at);
        if (opens_envelope(scene, &after)) {
            note_damage(item, SCENE_BLOCK_UNNAMED, cursor, &later);
            return;
        }
    }
    for (; later.at < scene->size;) {
        Line line = line_at(scene, later.at);
        if (item_line_kind(scene, &line) != nullptr) {
            return;
        }
        if (is_channel_line(scene, &line)) {
            note_damage(item, SCENE_LINE_AMONG_BLOCKS, cursor, &later);
            return;
        }
        next_line(&later, &line);
    }
}

// The channel blocks after a motion line, starting with the line at the
// cursor ("NumChannels N" first, where it stands): the blocks that follow
// one another, up to the first line that starts none, the next item or the
// end of the text. Records where they lie and any damage, and leaves the
// cursor after the last block.
static void find_channel_blocks(const Scene *scene, Cursor *cursor, SceneItem *item) {
    if (cursor->at < scene->size) {
        Line first = line_at(scene, cursor->at);
        if (first_word_after_blanks_is(scene, &first, "NumChannels")) {
            next_line(cursor, &first);
        }
    }
    item->blocks_start = cursor->at;
    item->channels = 0;
    while (cursor->at < scene->size && item->channels < INT32_MAX) {
        Line marker = line_at(scene, cursor->at);
        if (!first_word_after_blanks_is(scene, &marker, "Channel")) {
            if (item_line_kind(scene, &marker) == nullptr) {
                check_where_blocks_stop(scene, cursor, item);
            }
            break;
        }
        Cursor start = *cursor, last;
        int end = read_block(scene, cursor, &last);
        if (end == BLOCK_NOT_OPENED) {
            *cursor = start; // the channel line is left out with the rest
            note_damage(item, SCENE_BLOCK_MISSING, &start, &start);
            break;
        }
        item->channels++;
        if (end == BLOCK_NOT_CLOSED) {
            note_damage(item, SCENE_BLOCK_NOT_CLOSED, &start, cursor);
            break;
        }
        if (end == BLOCK_CLOSED_TOO_OFTEN) {
            note_damage(item, SCENE_BRACE_UNOPENED, &last, &last);
        }
    }
    item->blocks_end = cursor->at;
}

// One pass over the text: stores the first `capacity` items that have a
// motion and returns how many there are.
static int32_t scan_items(const Scene *scene, Cursor from, SceneItem *items, int32_t capacity) {
    int32_t count = 0;
    int open = 0; // an item line has been seen
    int has_motion = 0;
    const ItemLine *kind = nullptr;
    SceneItem item = {};
    Cursor cursor = from;
    for (;;) {
        Line line = cursor.at < scene->size ? line_at(scene, cursor.at)
                                            : Line{cursor.at, cursor.at, cursor.at, 0};
        const ItemLine *starts = cursor.at < scene->size ? item_line_kind(scene, &line) : nullptr;
        // An item is complete when the next one starts or the text ends; its
        // name line may stand after its motion.
        if ((starts != nullptr || cursor.at >= scene->size) && open && has_motion &&
            count < INT32_MAX) {
            if (count < capacity) {
                items[count] = item;
            }
            count++;
        }
        if (cursor.at >= scene->size) {
            return count;
        }
        int64_t number = cursor.number;
        next_line(&cursor, &line);
        if (starts != nullptr) {
            open = 1;
            has_motion = 0;
            kind = starts;
            item = SceneItem{};
            item.kind = starts->kind;
            item.added_at = line.start;
            item.line = number;
            if (starts->name_line == nullptr) {
                name_on_item_line(scene, &line, starts, &item);
            } else {
                item.name_start = line.end;
            }
            continue;
        }
        if (!open) {
            continue;
        }
        if (kind->name_line != nullptr && first_word_is(scene, &line, kind->name_line)) {
            int64_t name = skip_blanks(scene, token_end(scene, line.start, line.end), line.end);
            item.name_start = name;
            item.name_length = line.end - name;
            continue;
        }
        if (has_motion) {
            continue; // an item has one motion: a second motion line is left alone
        }
        for (const char *word : MOTION_LINES) {
            if (first_word_is(scene, &line, word)) {
                has_motion = 1;
                item.crlf = line.crlf;
                find_channel_blocks(scene, &cursor, &item);
                break;
            }
        }
    }
}

// --- The tree -------------------------------------------------------------------

// The kind's digit in an id: objects and nulls 1, lights 2, cameras 3, bones 4.
static uint32_t id_kind_digit(int kind) {
    static const uint32_t DIGITS[] = {1, 1, 2, 3, 4};
    return DIGITS[kind];
}

// The value of a hex id of one to eight digits standing alone as [at, stop),
// or 0 when it is none.
static int read_hex_id(const Scene *scene, int64_t at, int64_t stop, uint32_t *id) {
    if (stop - at < 1 || stop - at > 8) {
        return 0;
    }
    uint32_t value = 0;
    for (int64_t i = at; i < stop; i++) {
        unsigned char c = scene->text[i];
        uint32_t digit = c >= '0' && c <= '9'   ? (uint32_t)(c - '0')
                         : c >= 'A' && c <= 'F' ? (uint32_t)(c - 'A' + 10)
                         : c >= 'a' && c <= 'f' ? (uint32_t)(c - 'a' + 10)
                                                : 16u;
        if (digit == 16u) {
            return 0;
        }
        value = value << 4 | digit;
    }
    *id = value;
    return 1;
}

// The id written on an item line, where there is one: for objects eight hex
// digits with a name after them (the rule of the name), for the items named
// on a line of their own eight hex digits, alone or not.
static int written_id(const Scene *scene, const Line *line, const ItemLine *kind, uint32_t *id) {
    int64_t at = skip_blanks(scene, token_end(scene, line->start, line->end), line->end);
    if (kind->skip_layer) {
        at = skip_blanks(scene, token_end(scene, at, line->end), line->end);
    }
    int64_t stop = token_end(scene, at, line->end);
    if (stop - at != 8 || (kind->name_line == nullptr && !is_item_id(scene, at, line->end))) {
        return 0;
    }
    return read_hex_id(scene, at, stop, id);
}

// The text after a line's first word, copied (cut at `size` - 1 bytes) for
// the number conversion.
static void words_after_first(const Scene *scene, const Line *line, char *buffer, size_t size) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    at = token_end(scene, at, line->end);
    size_t length = (size_t)(line->end - at) < size - 1 ? (size_t)(line->end - at) : size - 1;
    memcpy(buffer, scene->text + at, length);
    buffer[length] = '\0';
}

// Up to `wanted` numbers from the text after a line's first word; those
// missing are 0. Returns how many there were.
static int numbers_after_first(const Scene *scene, const Line *line, double *values, int wanted) {
    char text[256];
    words_after_first(scene, line, text, sizeof text);
    // A CR inside the line separates words for the scene; the conversion
    // skips only its own white space, which takes CR too.
    const char *at = text;
    int found = 0;
    for (int i = 0; i < wanted; i++) {
        const char *end = at;
        double value = text_to_double(at, &end);
        if (end == at) {
            values[i] = 0.0;
            continue;
        }
        values[i] = value;
        found++;
        at = end;
    }
    return found;
}

// The second word of a line is `word`.
static int second_word_is(const Scene *scene, const Line *line, const char *word) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    at = skip_blanks(scene, token_end(scene, at, line->end), line->end);
    return span_is(scene, at, token_end(scene, at, line->end), word);
}

struct SettingLine {
    const char *word;
    const char *second; // the line's second word, or null
    int numbers;        // the setting holds when one of this many numbers is not 0 (0: always)
};

static const SettingLine SETTING_LINES[SCENE_SETTING_COUNT] = {
    {"HController", nullptr, 1},     {"PController", nullptr, 1},
    {"BController", nullptr, 1},     {"TargetItem", nullptr, 0},
    {"GoalObject", nullptr, 0},      {"IKAnchor", nullptr, 1},
    {"FullTimeIK", nullptr, 1},      {"Plugin", "ItemMotionHandler", 0},
    {"Plugin", "ChannelHandler", 0}, {"PivotRotation", nullptr, 3},
};

const char *scene_setting_word(int setting) {
    static const char *const WORDS[SCENE_SETTING_COUNT] = {"HController",
                                                           "PController",
                                                           "BController",
                                                           "TargetItem",
                                                           "GoalObject",
                                                           "IKAnchor",
                                                           "FullTimeIK",
                                                           "Plugin ItemMotionHandler",
                                                           "Plugin ChannelHandler",
                                                           "PivotRotation"};
    return setting >= 0 && setting < SCENE_SETTING_COUNT ? WORDS[setting] : "";
}

// Notes the settings, the parent and the pivot a line of an item's gives.
static void read_node_line(const Scene *scene, const Line *line, int64_t number, SceneNode *node) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    int64_t stop = token_end(scene, at, line->end);
    if (span_is(scene, at, stop, "ParentItem")) {
        int64_t id_at = skip_blanks(scene, stop, line->end);
        node->has_parent = 1;
        node->parent_line = number;
        node->parent_id = 0;
        if (!read_hex_id(scene, id_at, token_end(scene, id_at, line->end), &node->parent_id)) {
            node->parent_id = 0; // no id: found nowhere
        }
        return;
    }
    if (span_is(scene, at, stop, "PivotPosition") || span_is(scene, at, stop, "PivotPoint")) {
        numbers_after_first(scene, line, node->pivot, 3);
        return;
    }
    for (int setting = 0; setting < SCENE_SETTING_COUNT; setting++) {
        const SettingLine *rule = &SETTING_LINES[setting];
        if (node->setting_at[setting] >= 0 || !span_is(scene, at, stop, rule->word) ||
            (rule->second != nullptr && !second_word_is(scene, line, rule->second))) {
            continue;
        }
        int holds = rule->numbers == 0;
        double values[3] = {0, 0, 0};
        if (rule->numbers > 0) {
            int found = numbers_after_first(scene, line, values, rule->numbers);
            // A flag without its number is taken as set.
            holds = found == 0 && rule->numbers == 1;
            for (int i = 0; i < rule->numbers; i++) {
                holds |= values[i] != 0.0;
            }
        }
        if (holds) {
            node->setting_at[setting] = line->start;
            node->setting_line[setting] = number;
        }
    }
}

// One pass over the text: stores the first `capacity` nodes and returns how
// many items there are.
static int32_t scan_nodes(const Scene *scene, Cursor from, SceneNode *nodes, int32_t capacity) {
    int32_t count = 0;
    uint32_t numbered[5] = {0, 0, 0, 0, 0}; // items of each kind so far
    SceneNode *node = nullptr;
    const ItemLine *kind = nullptr;
    for (Cursor cursor = from; cursor.at < scene->size;) {
        Line line = line_at(scene, cursor.at);
        int64_t number = cursor.number;
        next_line(&cursor, &line);
        const ItemLine *starts = item_line_kind(scene, &line);
        if (starts != nullptr) {
            if (count == INT32_MAX) {
                return count;
            }
            kind = starts;
            node = count < capacity ? &nodes[count] : nullptr;
            count++;
            uint32_t digit = id_kind_digit(starts->kind);
            uint32_t number_of_kind = numbered[digit]++ & SCENE_ID_NUMBER_MASK;
            if (node == nullptr) {
                continue;
            }
            *node = SceneNode{};
            node->kind = starts->kind;
            node->id = digit << SCENE_ID_KIND_SHIFT | number_of_kind;
            if (scene->version >= 4 && written_id(scene, &line, starts, &node->id)) {
                node->id_written = 1;
            }
            node->added_at = line.start;
            node->line = number;
            node->motion = -1;
            node->parent = -1;
            node->fault_at = -1;
            for (int setting = 0; setting < SCENE_SETTING_COUNT; setting++) {
                node->setting_at[setting] = -1;
            }
            SceneItem named = {};
            if (starts->name_line == nullptr) {
                name_on_item_line(scene, &line, starts, &named);
            } else {
                named.name_start = line.end;
            }
            node->name_start = named.name_start;
            node->name_length = named.name_length;
            continue;
        }
        if (node == nullptr) {
            continue;
        }
        if (kind->name_line != nullptr && first_word_is(scene, &line, kind->name_line)) {
            int64_t name = skip_blanks(scene, token_end(scene, line.start, line.end), line.end);
            node->name_start = name;
            node->name_length = line.end - name;
            continue;
        }
        read_node_line(scene, &line, number, node);
    }
    return count;
}

struct IdEntry {
    uint32_t id;
    int32_t node;
};

static int compare_id_entries(const void *a, const void *b) {
    const IdEntry *x = (const IdEntry *)a;
    const IdEntry *y = (const IdEntry *)b;
    if (x->id != y->id) {
        return x->id < y->id ? -1 : 1;
    }
    return x->node < y->node ? -1 : x->node > y->node;
}

// The node of `id` in the entries sorted by id and then by node: the first.
static int32_t find_id(const IdEntry *entries, int32_t count, uint32_t id) {
    int32_t low = 0, high = count;
    while (low < high) {
        int32_t middle = low + (high - low) / 2;
        if (entries[middle].id < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < count && entries[low].id == id ? entries[low].node : -1;
}

// Settles every node's place: each parent line is looked up, and each chain
// of parents followed once. A walk from an unsettled node goes up until it
// meets a settled node, a root, a broken link or a node of its own walk (a
// loop); a second walk from the start hands the outcome down.
static void settle_tree(Scene *scene, const IdEntry *entries) {
    SceneNode *nodes = scene->nodes;
    int32_t count = scene->node_count;
    enum { UNSETTLED = -1 };
    for (int32_t i = 0; i < count; i++) {
        SceneNode *node = &nodes[i];
        node->depth = UNSETTLED;
        if (node->has_parent) {
            node->parent = find_id(entries, count, node->parent_id);
            if (node->parent < 0) {
                node->fault = SCENE_PARENT_MISSING;
            } else if (nodes[node->parent].kind == SCENE_BONE) {
                node->fault = SCENE_PARENT_BONE;
            }
        }
        if (node->fault != SCENE_PARENT_FINE) {
            node->fault_at = i;
            node->depth = 0;
        } else if (!node->has_parent) {
            node->depth = 0;
        }
    }
    // fault_at marks the nodes of the walk in progress: -2 - start.
    for (int32_t start = 0; start < count; start++) {
        if (nodes[start].depth != UNSETTLED) {
            continue;
        }
        int32_t at = start;
        int32_t steps = 0;
        while (nodes[at].depth == UNSETTLED && nodes[at].fault_at != -2 - start) {
            nodes[at].fault_at = -2 - start;
            at = nodes[at].parent;
            steps++;
        }
        int fault = SCENE_PARENT_FINE;
        int32_t fault_at = -1;
        int32_t depth = 0;
        if (nodes[at].depth == UNSETTLED) {
            // A loop through `at`: each node on it is refused for it.
            int32_t on_loop = at;
            do {
                nodes[on_loop].fault = SCENE_PARENT_LOOP;
                nodes[on_loop].depth = 0;
                nodes[on_loop].fault_at = on_loop;
                on_loop = nodes[on_loop].parent;
            } while (on_loop != at);
            fault = SCENE_PARENT_LOOP;
            fault_at = at;
        } else {
            fault = nodes[at].fault;
            fault_at = nodes[at].fault_at;
            depth = nodes[at].depth;
        }
        // Hand it down from the start, the farthest from `at` first.
        for (int32_t node = start; nodes[node].depth == UNSETTLED; node = nodes[node].parent) {
            steps--;
            nodes[node].fault = fault;
            nodes[node].fault_at = fault == SCENE_PARENT_FINE ? -1 : fault_at;
            nodes[node].depth = fault == SCENE_PARENT_FINE ? depth + steps + 1 : 0;
        }
    }
}

// Finds every item of the scene, links each item with a motion to its node
// and settles the tree. Returns a SceneResult.
static int build_tree(Scene *scene, Cursor from) {
    int32_t count = scan_nodes(scene, from, nullptr, 0);
    if (count == 0) {
        return SCENE_OK;
    }
    size_t node_bytes = 0, entry_bytes = 0;
    if (!heap_array_bytes(count, sizeof(SceneNode), &node_bytes) ||
        !heap_array_bytes(count, sizeof(IdEntry), &entry_bytes)) {
        return SCENE_NO_MEMORY;
    }
    scene->nodes = (SceneNode *)heap_alloc(node_bytes);
    if (scene->nodes == nullptr) {
        return SCENE_NO_MEMORY;
    }
    scene->node_count = scan_nodes(scene, from, scene->nodes, count);
    // Both lists are in file order, and every item with a motion has a node.
    int32_t node = 0;
    for (int32_t i = 0; i < scene->count; i++) {
        while (node < scene->node_count &&
               scene->nodes[node].added_at != scene->items[i].added_at) {
            node++;
        }
        scene->items[i].node = node < scene->node_count ? node : -1;
        if (node < scene->node_count) {
            scene->nodes[node].motion = i;
        }
    }
    IdEntry *entries = (IdEntry *)heap_alloc(entry_bytes);
    if (entries == nullptr) {
        return SCENE_NO_MEMORY;
    }
    for (int32_t i = 0; i < scene->node_count; i++) {
        entries[i].id = scene->nodes[i].id;
        entries[i].node = i;
    }
    qsort(entries, (size_t)scene->node_count, sizeof(IdEntry), compare_id_entries);
    settle_tree(scene, entries);
    heap_free(entries);
    return SCENE_OK;
}

int32_t scene_node_of_id(const Scene *scene, uint32_t id) {
    for (int32_t i = 0; i < scene->node_count; i++) {
        if (scene->nodes[i].id == id) {
            return i;
        }
    }
    return -1;
}

void scene_node_words(const Scene *scene, int32_t node, char *buffer, size_t size) {
    const SceneNode *item = &scene->nodes[node];
    int length = item->name_length > 200 ? 200 : (int)item->name_length;
    snprintf(buffer, size, "the %s \"%.*s\" (%08X)", scene_kind_name(item->kind), length,
             (const char *)scene->text + item->name_start, (unsigned)item->id);
}

void scene_fault_text(const Scene *scene, int32_t node, char *buffer, size_t size) {
    if (size == 0) {
        return;
    }
    buffer[0] = '\0';
    const SceneNode *item = &scene->nodes[node];
    if (item->fault == SCENE_PARENT_FINE) {
        return;
    }
    char words[320], at_words[320];
    scene_node_words(scene, node, words, sizeof words);
    int32_t at = item->fault_at;
    const SceneNode *broken = &scene->nodes[at];
    scene_node_words(scene, at, at_words, sizeof at_words);
    size_t used = 0;
    if (at != node) {
        snprintf(buffer, size, "%s hangs below %s: ", words, at_words);
        used = strlen(buffer);
    }
    if (item->fault == SCENE_PARENT_MISSING) {
        // An id of 0 is what a ParentItem line that holds no id reads as.
        char id_words[16] = "";
        if (broken->parent_id != 0) {
            snprintf(id_words, sizeof id_words, " %08X", (unsigned)broken->parent_id);
        }
        snprintf(buffer + used, size - used,
                 "the parent%s of %s (ParentItem at line %lld) is not an item of the scene",
                 id_words, at_words, (long long)broken->parent_line);
    } else if (item->fault == SCENE_PARENT_BONE) {
        char parent_words[320];
        scene_node_words(scene, broken->parent, parent_words, sizeof parent_words);
        snprintf(buffer + used, size - used,
                 "the parent of %s (ParentItem at line %lld) is %s, and a bone cannot be a parent",
                 at_words, (long long)broken->parent_line, parent_words);
    } else {
        snprintf(buffer + used, size - used,
                 "the parents of %s (ParentItem at line %lld) come back to it: %s", at_words,
                 (long long)broken->parent_line, at_words);
        for (int32_t on_loop = broken->parent; strlen(buffer) + 1 < size;
             on_loop = scene->nodes[on_loop].parent) {
            used = strlen(buffer);
            scene_node_words(scene, on_loop, words, sizeof words);
            snprintf(buffer + used, size - used, " -> %s", words);
            if (on_loop == at) {
                break;
            }
        }
    }
}

SceneFrameRate scene_frame_rate(const Scene *scene) {
    static const char WORD[] = "FramesPerSecond";
    const size_t word_length = sizeof WORD - 1;
    const unsigned char *text = scene->text;
    SceneFrameRate found = {0.0, 0, ""};
    int64_t number = 1;
    for (int64_t at = 0; at < scene->size; number++) {
        Line line = line_at(scene, at);
        int64_t length = line.end - at;
        if ((size_t)length > word_length && memcmp(text + at, WORD, word_length) == 0 &&
            (text[at + word_length] == ' ' || text[at + word_length] == '\t')) {
            char *words = found.text;
            size_t copy = (size_t)length - word_length < sizeof found.text - 1
                              ? (size_t)length - word_length
                              : sizeof found.text - 1;
            memcpy(words, text + at + word_length, copy);
            words[copy] = '\0';
            double rate = text_to_double(words, nullptr);
            found.rate = rate > 0 && rate - rate == 0.0 ? rate : 0.0;
            found.line = number;
            size_t start = strspn(words, " \t");
            size_t shown = strlen(words + start);
            while (shown > 0 &&
                   (words[start + shown - 1] == '\r' || words[start + shown - 1] == ' ' ||
                    words[start + shown - 1] == '\t')) {
                shown--;
            }
            memmove(words, words + start, shown);
            words[shown] = '\0';
            return found;
        }
        at = line.next;
    }
    return found;
}

// A version line: a whole number, blanks around it allowed.
static int read_version(const Scene *scene, const Line *line, int *version) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    int64_t stop = token_end(scene, at, line->end);
    if (at == stop || stop - at > SCENE_VERSION_DIGITS ||
        skip_blanks(scene, stop, line->end) != line->end) {
        return 0;
    }
    int value = 0;
    for (int64_t i = at; i < stop; i++) {
        unsigned char c = scene->text[i];
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    *version = value;
    return 1;
}

// Where the header line starts: after a UTF-8 byte order mark, when the text
// has one.
static int64_t header_start(const Scene *scene) {
    static const unsigned char MARK[] = {0xEF, 0xBB, 0xBF};
    return scene->size >= 3 && memcmp(scene->text, MARK, 3) == 0 ? 3 : 0;
}

// 1 when the header line holds `word` alone.
static int is_header_line(const Scene *scene, const Line *header,
                          const char *word = SCENE_HEADER_WORD) {
    int64_t word_end = token_end(scene, header->start, header->end);
    return span_is(scene, header->start, word_end, word) &&
           skip_blanks(scene, word_end, header->end) == header->end;
}

int text_starts_with_header(const unsigned char *text, int64_t size, const char *word) {
    Scene scene = {};
    scene.text = text;
    scene.size = size;
    if (size <= 0) {
        return 0;
    }
    Line header = line_at(&scene, header_start(&scene));
    return is_header_line(&scene, &header, word);
}

int scene_text_starts_scene(const unsigned char *text, int64_t size) {
    return text_starts_with_header(text, size, SCENE_HEADER_WORD);
}

static int scan_text(Scene *scene, const unsigned char *text, int64_t size) {
    scene->text = text;
    scene->size = size;
    scene->version = 0;
    scene->items = nullptr;
    scene->count = 0;
    scene->damaged = 0;
    scene->nodes = nullptr;
    scene->node_count = 0;
    if (size <= 0) {
        return SCENE_NOT_A_SCENE;
    }
    Line header = line_at(scene, header_start(scene));
    if (!is_header_line(scene, &header) || header.next >= size) {
        return SCENE_NOT_A_SCENE;
    }
    Line version = line_at(scene, header.next);
    if (!read_version(scene, &version, &scene->version)) {
        return SCENE_NOT_A_SCENE;
    }
    if (scene->version < SCENE_FIRST_BLOCK_VERSION) {
        return SCENE_OLD_FORMAT;
    }
    Cursor items = {version.next, 3};
    int32_t count = scan_items(scene, items, nullptr, 0);
    if (count == 0) {
        return build_tree(scene, items);
    }
    size_t bytes = 0;
    if (!heap_array_bytes(count, sizeof(SceneItem), &bytes)) {
        return SCENE_NO_MEMORY;
    }
    scene->items = (SceneItem *)heap_alloc(bytes);
    if (scene->items == nullptr) {
        return SCENE_NO_MEMORY;
    }
    scene->count = scan_items(scene, items, scene->items, count);
    for (int32_t i = 0; i < scene->count; i++) {
        scene->damaged += scene->items[i].damage != SCENE_WHOLE;
    }
    return build_tree(scene, items);
}

int scene_scan(Scene *scene, const unsigned char *text, int64_t size) {
    scene->loaded = nullptr;
    return scan_text(scene, text, size);
}

void scene_release(Scene *scene) {
    heap_free(scene->items);
    heap_free(scene->loaded);
    heap_free(scene->nodes);
    scene->nodes = nullptr;
    scene->node_count = 0;
    scene->items = nullptr;
    scene->loaded = nullptr;
    scene->text = nullptr;
    scene->count = 0;
    scene->damaged = 0;
}

const char *scene_kind_name(int kind) {
    static const char *const NAMES[] = {"object", "null", "light", "camera", "bone"};
    return kind >= 0 && kind <= SCENE_BONE ? NAMES[kind] : "item";
}

void scene_damage_text(const Scene *scene, const SceneItem *item, char *buffer, size_t size) {
    long long line = (long long)item->damage_line;
    if (size > 0) {
        buffer[0] = '\0';
    }
    if (item->damage == SCENE_BLOCK_NOT_CLOSED && item->cut_at < scene->size) {
        snprintf(buffer, size,
                 "the channel block at line %lld is not closed before the next item, at line %lld",
                 line, (long long)item->cut_line);
    } else if (item->damage == SCENE_BLOCK_NOT_CLOSED) {
        snprintf(buffer, size,
                 "the channel block at line %lld is not closed before the end of the file", line);
    } else if (item->damage == SCENE_BLOCK_MISSING) {
        snprintf(buffer, size, "the channel line at line %lld has no block after it", line);
    } else if (item->damage == SCENE_BRACE_UNOPENED) {
        snprintf(buffer, size, "the brace at line %lld closes no block", line);
    } else if (item->damage == SCENE_BLOCK_UNNAMED && item->cut_line == line) {
        snprintf(buffer, size, "the channel block at line %lld has no Channel line before it",
                 line);
    } else if (item->damage == SCENE_BLOCK_UNNAMED) {
        snprintf(buffer, size,
                 "line %lld stands where the Channel line of the channel block at line %lld "
                 "should be",
                 line, (long long)item->cut_line);
    } else if (item->damage == SCENE_LINE_AMONG_BLOCKS) {
        snprintf(buffer, size,
                 "line %lld stands among the channel blocks, where a Channel line should be "
                 "(the next one is at line %lld)",
                 line, (long long)item->cut_line);
    }
}

// --- Finding and cutting out ------------------------------------------------

static int name_matches(const Scene *scene, const SceneItem *item, const char *wanted) {
    const unsigned char *name = scene->text + item->name_start;
    int64_t length = item->name_length;
    size_t wanted_length = strlen(wanted);
    if (wanted_length == 0) {
        return 0;
    }
    if (length == (int64_t)wanted_length && memcmp(name, wanted, wanted_length) == 0) {
        return 1;
    }
    if (item->kind != SCENE_OBJECT) {
        return 0;
    }
    // The object file's own name, after its last folder separator...
    int64_t start = length;
    while (start > 0 && name[start - 1] != '/' && name[start - 1] != '\\') {
        start--;
    }
    int64_t end = length;
    if (end - start == (int64_t)wanted_length && memcmp(name + start, wanted, wanted_length) == 0) {
        return 1;
    }
    // ... and that name without its extension.
    while (end > start && name[end - 1] != '.') {
        end--;
    }
    end = end > start ? end - 1 : length;
    return end - start == (int64_t)wanted_length &&
           memcmp(name + start, wanted, wanted_length) == 0;
}

int32_t scene_find_items(const Scene *scene, const char *item, int32_t *found, int32_t capacity) {
    size_t length = strlen(item);
    size_t digits = strspn(item, "0123456789");
    if (length > 0 && digits == length) {
        // A number: 1 to the count. Leading zeros are allowed; the value is
        // built only while it can still be in range.
        int64_t number = 0;
        for (size_t i = 0; i < length && number <= scene->count; i++) {
            number = number * 10 + (item[i] - '0');
        }
        if (number < 1 || number > scene->count) {
            return 0;
        }
        if (capacity > 0) {
            found[0] = (int32_t)(number - 1);
        }
        return 1;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < scene->count; i++) {
        if (name_matches(scene, &scene->items[i], item)) {
            if (count < capacity) {
                found[count] = i;
            }
            count++;
        }
    }
    return count;
}

// The CRs alone among `length` bytes: each becomes CR LF in a copy.
static int64_t lone_crs(const unsigned char *bytes, int64_t length) {
    int64_t lone = 0;
    for (int64_t at = 0; at < length; at++) {
        lone += bytes[at] == '\r' && (at + 1 >= length || bytes[at + 1] != '\n');
    }
    return lone;
}

// Copies `length` bytes to `out`, an LF after each CR alone (`lone` of them).
static void copy_with_crlf(unsigned char *out, const unsigned char *bytes, int64_t length,
                           int64_t lone) {
    if (lone == 0) {
        memcpy(out, bytes, (size_t)length);
        return;
    }
    for (int64_t at = 0; at < length; at++) {
        *out++ = bytes[at];
        if (bytes[at] == '\r' && (at + 1 >= length || bytes[at + 1] != '\n')) {
            *out++ = '\n';
        }
    }
}

// The item's blocks after `prefix`, copied into one heap block.
static int copy_item_blocks(const Scene *scene, const SceneItem *item, const char *prefix,
                            int prefix_length, unsigned char **bytes, int64_t *size) {
    const unsigned char *blocks = scene->text + item->blocks_start;
    int64_t length = item->blocks_end - item->blocks_start;
    int64_t lone = lone_crs(blocks, length);
    uint64_t total = (uint64_t)prefix_length + (uint64_t)length + (uint64_t)lone;
    if (total > SIZE_MAX) {
        return 0;
    }
    // A heap block of 0 bytes would be no block: the empty blocks take one.
    unsigned char *text = (unsigned char *)heap_alloc(total > 0 ? (size_t)total : 1);
    if (text == nullptr) {
        return 0;
    }
    if (prefix_length > 0) {
        memcpy(text, prefix, (size_t)prefix_length);
    }
    copy_with_crlf(text + prefix_length, blocks, length, lone);
    *bytes = text;
    *size = (int64_t)total;
    return 1;
}

int scene_item_motion(const Scene *scene, int32_t index, unsigned char **bytes, int64_t *size) {
    const SceneItem *item = &scene->items[index];
    const char *end = item->crlf ? "\r\n" : "\n";
    char header[MOTION_HEADER_SIZE];
    int header_length = format_motion_header(header, item->channels, end);
    return copy_item_blocks(scene, item, header, header_length, bytes, size);
}

int scene_item_blocks(const Scene *scene, int32_t index, unsigned char **bytes, int64_t *size) {
    return copy_item_blocks(scene, &scene->items[index], "", 0, bytes, size);
}
