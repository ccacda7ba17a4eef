// The account of one file. Everything about blocks, counts and keys comes
// from the reader's observer calls as the reader makes them; nothing here
// reads a block. The line counter turns the positions the reader reports
// into line numbers, and a scene's items (those --items lists) come with
// the numbers of the lines that add them, so that each block can be told
// whose it is by the line it stands on.
#include "account/account.h"
#include "account/findings.h"

#include <math.h>
#include <new>
#include <string.h>
#include <utility>

#include "account/account_record.h"
#include "path/resample.h"
#include "platform/number.h"

// --- Lines ------------------------------------------------------------------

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

void add_line(LineList *list, int64_t line, int64_t keys) {
    if (!list->first.empty() && list->first.back().line == line) {
        list->first.back().keys += keys;
    } else if (list->first.size() < LINES_LISTED) {
        list->first.push_back(ListedLine{line, keys});
    }
    list->total += keys;
}

// The marker at `at` in `line` as it stands, with every digit that follows
// it: "Channel 11" for a block read as channel 1.
static std::string marker_as_it_stands(const char *line, int32_t at) {
    size_t length = MARKER_LENGTH;
    while (line[at + length] >= '0' && line[at + length] <= '9') {
        length++;
    }
    return std::string(line + at, length);
}

// Whether the marker the reader found for `channel` stands alone on its
// line (blanks around it allowed), as the host writes a block's marker.
// `line` is what the reader read, ending at `line_end`: the whole line,
// unless the line was longer than the reader's read (then the marker stands
// in a piece of it, inside other text).
static MarkerPlace marker_place(const LineCounter *counter, const char *line, int channel,
                                int64_t line_end) {
    int64_t length = (int64_t)strlen(line);
    int whole =
        line_end - length == line_start_position(counter) && line_ends_at(counter, line_end);
    int32_t at = find_channel_marker(line, channel);
    std::string text = trimmed(line);
    return whole && at >= 0 && text.size() == MARKER_LENGTH &&
                   text.compare(0, MARKER_LENGTH, line + at, MARKER_LENGTH) == 0
               ? MARKER_ALONE
               : MARKER_IN_TEXT;
}

// --- The reader's events ----------------------------------------------------

static BlockRecord *block_of(FileAccount *account, int channel) {
    return &account->blocks[(size_t)account->last_block[channel]];
}

static void on_block_found(void *context, int channel, const char *line, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    if (!account->swallowed.empty() && account->swallowed.back().line_end == line_end) {
        account->swallowed.pop_back(); // the last key line's marker is found after all
    }
    account->replaced_block[channel] = account->last_block[channel];
    if (account->last_block[channel] >= 0) {
        block_of(account, channel)->replaced = 1;
    }
    BlockRecord block = BlockRecord();
    block.channel = channel;
    block.line = line_number_at(&account->counter, line_end);
    block.place = marker_place(&account->counter, line, channel, line_end);
    // A piece of a longer line is shown as one.
    int64_t piece_start = line_end - (int64_t)strlen(line);
    block.shown =
        (piece_start == line_start_position(&account->counter) ? "" : "...") + trimmed(line);
    block.item = NO_ITEM;
    block.count = -1;
    block.notes = -1;
    account->blocks.push_back(std::move(block));
    account->last_block[channel] = (int)account->blocks.size() - 1;
}

static void on_count_read(void *context, int channel, const char *line, double number,
                          int32_t count, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    BlockRecord *block = block_of(account, channel);
    block->count_line = line_number_at(&account->counter, line_end);
    block->count_text = trimmed(line);
    block->number = number;
    block->count = count;
}

// A replaced block is marked as such when the next block for its channel is
// found, whether or not it held keys; this says how many it held.
static void on_block_replaced(void *context, int channel, int32_t count) {
    FileAccount *account = (FileAccount *)context;
    if (account->replaced_block[channel] >= 0) {
        account->blocks[(size_t)account->replaced_block[channel]].keys_dropped = count;
    }
}

static void on_block_skipped(void *context, int channel) {
    block_of((FileAccount *)context, channel)->skipped = 1;
}

// The block's key notes, made when it has its first.
static KeyNotes *notes_for(FileAccount *account, BlockRecord *block) {
    if (block->notes < 0) {
        account->notes.push_back(KeyNotes());
        block->notes = (int32_t)account->notes.size() - 1;
    }
    return &account->notes[(size_t)block->notes];
}

const KeyNotes *notes_of(const FileAccount *account, const BlockRecord *block) {
    return block->notes >= 0 ? &account->notes[(size_t)block->notes] : nullptr;
}

// Time order as the merge meets it: a key whose time is not above the one
// before it stops the blend there.
static void note_time(FileAccount *account, BlockRecord *block, double time, int64_t line,
                      int64_t times) {
    if (isnan(time)) {
        add_line(&notes_for(account, block)->nan_time, line, times);
    } else if (block->have_time && !isnan(block->last_time) && time < block->last_time) {
        add_line(&notes_for(account, block)->backwards, line, 1);
    } else if (block->have_time && time == block->last_time) {
        add_line(&notes_for(account, block)->same, line, 1);
    }
    block->have_time = 1;
    block->last_time = time;
}

static void on_key_read(void *context, int channel, int32_t, const char *line, MotionKey key,
                        int usable, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    BlockRecord *block = block_of(account, channel);
    int64_t number = line_number_at(&account->counter, line_end);
    if (usable) {
        block->usable++;
    } else {
        add_line(&notes_for(account, block)->missing, number, 1);
    }
    note_time(account, block, key.time, number, 1);
    for (int named = 0; named < 3; named++) {
        int32_t at = find_channel_marker(line, named);
        if (at >= 0) {
            account->swallowed.push_back(SwallowedMarker{
                number, line_end, marker_as_it_stands(line, at), account->last_block[channel]});
            break;
        }
    }
}

static void on_keys_repeated(void *context, int channel, int32_t first, int32_t count,
                             MotionKey key, int usable, int64_t line_end) {
    FileAccount *account = (FileAccount *)context;
    BlockRecord *block = block_of(account, channel);
    int64_t number = line_number_at(&account->counter, line_end);
    block->repeated = count - first;
    block->repeated_line = number;
    if (!usable) {
        add_line(&notes_for(account, block)->missing, number, count - first);
    }
    note_time(account, block, key.time, number, count - first);
    if (count - first > 1 && !isnan(key.time)) {
        add_line(&notes_for(account, block)->same, number, count - first - 1);
    }
}

FileAccount *account_start(const char *name) {
    FileAccount *account = new (std::nothrow) FileAccount();
    if (account == nullptr) {
        return nullptr;
    }
    if (!line_counter_open(&account->counter, name)) {
        delete account;
        return nullptr;
    }
    account->name = name;
    for (int channel = 0; channel < 3; channel++) {
        account->last_block[channel] = -1;
        account->replaced_block[channel] = -1;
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
        account->added_paragraphs.push_back(paragraph);
    }
    if (!warning.empty() || !advice.empty()) {
        account->added_findings.push_back(AddedFinding{warning, advice});
    }
}

void account_add_shown_item_advice(FileAccount *account, const std::string &advice) {
    account->shown_item_advice += advice;
}

int account_shown_item(const FileAccount *account) {
    if (account->kind != FILE_SCENE || !account->items_known) {
        return -1;
    }
    Judgement judgement = judge_file(account);
    return judgement.shape.scene && judgement.shape.one_item ? judgement.shape.used_item : -1;
}

void account_free(FileAccount *account) {
    if (account != nullptr) {
        line_counter_close(&account->counter);
        delete account;
    }
}

const BlockRecord *used_block(const FileAccount *account, int channel) {
    int used = account->last_block[channel];
    return used >= 0 ? &account->blocks[(size_t)used] : nullptr;
}

// --- A scene's items ----------------------------------------------------------

// Gives each block the item it follows: the last item whose adding line is
// the block's marker line or stands before it. Both are line numbers, which
// the scene and the line counter count alike whatever the line ends (a
// scene's byte offsets count the CR of each CR LF, the reader's positions do
// not). Without the items (a scene that cannot be read whole, or an old one)
// no block has an owner.
void account_assign_items(FileAccount *account, const Scene *scene) {
    account->items_known = 1;
    for (int32_t i = 0; i < scene->count; i++) {
        const SceneItem *item = &scene->items[i];
        account->items.push_back(ItemSeen{
            scene_kind_name(item->kind),
            std::string((const char *)scene->text + item->name_start, (size_t)item->name_length),
            item->line});
    }
    // The blocks come in the order of the file, as the items do.
    size_t next = 0;
    for (BlockRecord &block : account->blocks) {
        while (next < account->items.size() && account->items[next].line <= block.line) {
            next++;
        }
        block.item = (int)next - 1;
    }
}

int account_is_scene(const FileAccount *account) {
    return account->kind == FILE_SCENE;
}

// --- The file and the path ------------------------------------------------------

// The kind and version of the file, from its first two lines.
static void recognise_file(FileAccount *account) {
    // Whether it is a scene is the scene reader's to say (a byte order mark
    // and all), so that the account and --items agree.
    const std::string &first = account->counter.head[0];
    std::string word = trimmed(first.c_str());
    account->kind =
        scene_text_starts_scene((const unsigned char *)first.data(), (int64_t)first.size())
            ? FILE_SCENE
        : word == MOTION_FILE_WORD ? FILE_MOTION
                                   : FILE_OTHER;
    if (account->kind != FILE_OTHER) {
        std::string line = trimmed(account->counter.head[1].c_str());
        const char *end = nullptr;
        account->version = text_to_double(line.c_str(), &end);
        account->have_version = end != line.c_str();
    }
}

static int same_point(const PathPoint *a, const PathPoint *b) {
    return a->x == b->x && a->y == b->y && a->z == b->z;
}

// The span of times of the keys in use.
static void note_key_times(FileAccount *account, const MotionTracks *tracks) {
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
}

void account_finish(FileAccount *account, const MotionTracks *tracks, const PathPoint *points,
                    int32_t count, int path_made) {
    account->lines = line_counter_total(&account->counter);
    recognise_file(account);
    note_key_times(account, tracks);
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
