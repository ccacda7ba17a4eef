/*
 * Judges a gathered FileAccount once and turns it into an ordered list of findings, each with a
 * kind, a weight, a short warning and longer advice. shape_of and totals_of first condense the
 * blocks into a Shape and Totals, which are stored in the Judgement before any judge runs, because
 * every judge reads them from there. The four judges then append their findings in a fixed order:
 * the file's kind, the blocks, the replacing, then the path. Findings added from outside come
 * last, and finding_of_kind returns the first finding of a given kind, so this order decides which
 * one it finds.
 */
#include "account/findings.h"

#include "account/words.h"
#include "scene/scene.h"

// --- The shape and the totals -------------------------------------------------

static int item_in_use(const FileAccount *account, int item) {
    // Matches any channel's block in use, so NO_ITEM also matches when a used block follows no
    // item.
    for (int channel = 0; channel < 3; channel++) {
        const BlockRecord *used = used_block(account, channel);
        if (used != nullptr && used->item == item) {
            return 1;
        }
    }
    return 0;
}

// The version from which a file of this kind has channel markers.
static int first_current_version(FileKind kind) {
    // A file of this kind with no blocks and a readable version below this one has the old layout.
    return kind == FILE_SCENE ? (int)SCENE_FIRST_BLOCK_VERSION : (int)MOTION_FILE_VERSION;
}

// Condenses how the used blocks and the other blocks spread over the scene's items.
static Shape shape_of(const FileAccount *account) {
    Shape shape = Shape();
    shape.used_item = NO_ITEM;
    shape.one_item = 1;
    int have_used = 0;
    for (int channel = 0; channel < 3; channel++) {
        const BlockRecord *used = used_block(account, channel);
        if (used != nullptr) {
            // one_item stays 1 only while every used block shares the first used block's item. For
            // example, X and Y from item 2 and Z from item 3 give one_item 0 and used_item 2. With
            // no used block, it stays 1 with NO_ITEM.
            shape.one_item &= !have_used || used->item == shape.used_item;
            shape.used_item = have_used ? shape.used_item : used->item;
            have_used = 1;
        }
    }
    // The items come in file order, and so do their blocks: an item's blocks
    // stand together.
    int last_counted = NO_ITEM - 1;
    for (const BlockRecord &block : account->blocks) {
        // Blocks from items that give a channel, and in-text markers, are left out. other_items
        // counts runs of equal items, and each run is one item because an item's blocks stand
        // together.
        if (block.place == MARKER_IN_TEXT || item_in_use(account, block.item)) {
            continue;
        }
        shape.other_blocks_replaced += block.replaced;
        shape.other_items += block.item != last_counted;
        last_counted = block.item;
    }
    // no_channel means the reader found no block at all. A scene counts as one only with at least
    // one block, and old_layout needs no block, a known kind and a version read from the second
    // line.
    shape.no_channel = account->blocks.empty();
    shape.scene = account->kind == FILE_SCENE && !shape.no_channel;
    shape.old_layout = shape.no_channel && account->kind != FILE_OTHER && account->have_version &&
                       account->version < first_current_version(account->kind);
    return shape;
}

static void add_list(LineList *to, const LineList &from) {
    // Copies the source's listed lines while the target has room. add_line already adds each
    // copied line's keys to the total, so only the rest of from.total is added after. For example,
    // from lists 1+1 of 7 keys while the target lists 4: one line is copied, listed is 1, and 6
    // more are added, 7 in all.
    int64_t listed = 0;
    for (const ListedLine &entry : from.first) {
        if (to->first.size() < LINES_LISTED) {
            add_line(to, entry.line, entry.keys);
            listed += entry.keys;
        }
    }
    to->total += from.total - listed;
}

static void add_block(Totals *totals, const BlockRecord &block) {
    // A block whose marker stands in text is counted there and never as replaced. Up to
    // LINES_LISTED of them are kept as pointers into account->blocks, so the Totals must not
    // outlive the account.
    if (block.place == MARKER_IN_TEXT) {
        if (totals->in_text++ < LINES_LISTED) {
            totals->in_text_first.push_back(&block);
        }
    } else if (block.replaced) {
        totals->replaced++;
        totals->keys_dropped += block.keys_dropped;
        add_line(&totals->replaced_lines, block.line, 1);
    }
    // Counted whatever the marker's place.
    totals->skipped_replaced += block.skipped && block.replaced;
}

static Totals totals_of(const FileAccount *account) {
    Totals totals = Totals();
    for (const BlockRecord &block : account->blocks) {
        add_block(&totals, block);
    }
    // Only each channel's block in use adds repeats and key notes. The notes of replaced blocks
    // are left out.
    for (int channel = 0; channel < 3; channel++) {
        const BlockRecord *block = used_block(account, channel);
        if (block == nullptr) {
            continue;
        }
        totals.repeated += block->repeated;
        const KeyNotes *notes = notes_of(account, block);
        if (notes != nullptr) {
            add_list(&totals.missing, notes->missing);
            add_list(&totals.backwards, notes->backwards);
            add_list(&totals.same, notes->same);
            add_list(&totals.nan_time, notes->nan_time);
        }
        totals.skipped_used += block->skipped;
        // Channels are tried in order 0, 1, 2, so the first such block in that order is kept.
        if (block->place == MARKER_IN_TEXT && totals.first_in_text_used == nullptr) {
            totals.first_in_text_used = block;
        }
    }
    return totals;
}

// --- The findings -------------------------------------------------------------

static void add(Judgement *judgement, FindingKind kind, FindingWeight weight,
                const std::string &warning, const std::string &advice) {
    judgement->findings.push_back(Finding{kind, weight, warning, advice});
}

// Groups the channels by the item of their used block, taking each group in channel order. For
// example, channels 0 and 2 from item A and 1 from item B give "<axis 0> and <axis 2> from A,
// <axis 1> from B".
std::string channels_by_item(const FileAccount *account) {
    std::string text;
    int told[3] = {0, 0, 0};
    for (int channel = 0; channel < 3; channel++) {
        const BlockRecord *first = used_block(account, channel);
        if (first == nullptr || told[channel]) {
            continue;
        }
        std::vector<const char *> axes;
        // Starts at `channel`, because the channels before it that share this item were already
        // told.
        for (int other = channel; other < 3; other++) {
            const BlockRecord *used = used_block(account, other);
            if (used != nullptr && used->item == first->item) {
                axes.push_back(AXIS_NAME[other]);
                told[other] = 1;
            }
        }
        std::string named;
        for (size_t i = 0; i < axes.size(); i++) {
            // No separator before the first name, " and " before the last and ", " before the
            // others.
            named += i == 0 ? "" : i + 1 == axes.size() ? " and " : ", ";
            named += axes[i];
        }
        text += (text.empty() ? "" : ", ") + named + " from " + item_text(account, first->item);
    }
    return text;
}

// What the kind of file says: an old layout, nothing to read, a scene.
static void judge_kind(const FileAccount *account, Judgement *judgement) {
    // At most one of the three empty-curve findings is made, chosen in this order. The scene
    // findings need at least one block, so they never come with the second or third.
    const Shape &shape = judgement->shape;
    std::string kind = account->kind == FILE_SCENE ? "scene" : "motion";
    std::string extract = "; take the item you want out with skeilo-path --extract ITEM " +
                          safe_text(account->name) + " OUT.mot";
    if (shape.old_layout) {
        add(judgement, FINDING_OLD_LAYOUT, FINDING_WARNS,
            "old " + kind + " layout without channel markers: the curve is empty",
            "this old layout gives an empty curve: load the " + kind +
                " in a current LightWave and save it again, then use the new file");
    } else if (shape.no_channel && account->kind == FILE_SCENE && account->items_known &&
               account->items.empty()) {
        add(judgement, FINDING_NO_ITEMS, FINDING_WARNS,
            "the scene has no item with a motion: the curve is empty",
            "the scene has no item with a motion, so the curve is empty: give an item a motion "
            "in Layout and save the scene again");
    } else if (shape.no_channel) {
        add(judgement, FINDING_NO_CHANNEL, FINDING_WARNS,
            "no block of channel 0, 1 or 2: the curve is empty",
            "the file holds no X, Y or Z position channel: save the motion of a moving item from "
            "Layout (Save Motion File) and use that file");
    }
    if (shape.scene && shape.one_item) {
        std::string item = item_text(account, shape.used_item);
        add(judgement, FINDING_SCENE_ONE_ITEM, FINDING_WARNS,
            "scene file: only the motion of " + item + " is shown",
            "this is a scene: the curve shows only " + item + extract + account->shown_item_advice);
    } else if (shape.scene) {
        std::string channels = channels_by_item(account);
        add(judgement, FINDING_SCENE_MIXED_ITEMS, FINDING_WARNS,
            "scene file: the curve takes " + channels,
            "this is a scene: the curve takes " + channels + extract);
    }
}

// What the blocks say: markers read where no block is, blocks lost, cut
// short, skipped or replaced.
static void judge_blocks(const FileAccount *account, Judgement *judgement) {
    const Totals &totals = judgement->totals;
    // Only the first in-text marker that gives a channel is named, as a warning. Otherwise in-text
    // blocks are only told, since none of them gives a channel.
    if (totals.first_in_text_used != nullptr) {
        const BlockRecord *block = totals.first_in_text_used;
        std::string line = "line " + int_text(block->line) + " " + shortened_quote(block->shown);
        add(judgement, FINDING_MARKER_IN_TEXT, FINDING_WARNS,
            line + " read as channel " + int_text(block->channel) + "'s marker",
            line + " holds channel " + int_text(block->channel) +
                "'s marker inside other text, and the command takes that channel from the "
                "lines after it: change or remove that line, or save the motion again");
    } else if (totals.in_text > 0) {
        add(judgement, FINDING_MARKER_IN_TEXT, FINDING_TOLD,
            plural(totals.in_text, "line", "lines") +
                " with a marker inside other text, read as blocks and replaced",
            "no channel in use comes from them");
    }
    // Only the first swallowed marker is named. Entries whose block was found after all were
    // already popped when that block was found.
    if (!account->swallowed.empty()) {
        const SwallowedMarker &lost = account->swallowed.front();
        add(judgement, FINDING_MARKER_SWALLOWED, FINDING_WARNS,
            "a block was read as keys of the block before it",
            "line " + int_text(lost.line) + " (" + shortened_text(lost.marker) +
                ") was read as a key line, so its block is lost: the block before it announces "
                "more keys than it holds; correct that count");
    }
    if (totals.repeated > 0) {
        add(judgement, FINDING_CUT_SHORT, FINDING_WARNS,
            "the file ends inside a block: " +
                plural(totals.repeated, "key repeats", "keys repeat") + " its last line",
            "the file is cut short: save the motion again");
    }
    if (totals.missing.total > 0) {
        add(judgement, FINDING_MISSING_KEYS, FINDING_WARNS,
            plural(totals.missing.total, "key", "keys") + " from lines without a key (" +
                decimal_text(MISSING_KEY_VALUE) + " at time " + number_text(MISSING_KEY_TIME) + ")",
            "a count announces more keys than its block holds, or the file is cut short: "
            "correct the count or save the motion again");
    }
    // At most one such finding is made, for the lowest channel whose count line holds no number.
    for (int channel = 0; channel < 3; channel++) {
        const BlockRecord *block = used_block(account, channel);
        if (block != nullptr && !count_has_number(*block)) {
            add(judgement, FINDING_COUNT_WITHOUT_NUMBER, FINDING_WARNS,
                "a count line without a number: channel " + int_text(channel) + " is empty",
                "count line " + int_text(block->count_line) + " of the block at line " +
                    int_text(block->line) +
                    " holds no number, so that block is read as empty: the lines of the block "
                    "are not where the command expects them; save the motion again");
            // One finding is enough, because its advice names a single count line.
            break;
        }
    }
}

// What became of the blocks that gave no keys or were replaced.
static void judge_replacing(Judgement *judgement) {
    const Totals &totals = judgement->totals;
    // skipped_used counts the blocks in use that were skipped. skipped_replaced counts skipped
    // blocks that a later block replaced.
    if (totals.skipped_used > 0) {
        add(judgement, FINDING_SKIPPED, FINDING_WARNS,
            plural(totals.skipped_used, "block", "blocks") + " skipped for the count",
            "a block's count cannot be used, so its channel is empty: correct the count line");
    }
    if (totals.skipped_replaced > 0) {
        add(judgement, FINDING_SKIPPED_REPLACED, FINDING_WARNS,
            plural(totals.skipped_replaced, "block", "blocks") +
                " skipped for the count, then replaced",
            "a block's count cannot be used, and a later block for the same channel replaced "
            "it: correct the count line or remove that block");
    }
    if (totals.replaced > 0) {
        // A scene's items replace each other's blocks: that is its shape.
        add(judgement, FINDING_REPLACED, judgement->shape.scene ? FINDING_TOLD : FINDING_WARNS,
            plural(totals.replaced, "block", "blocks") +
                " replaced by a later block for the same channel",
            "only the last block of each channel counts: remove the earlier ones or save the "
            "motion again");
    }
}

// What the keys in use and the path say.
static void judge_path(const FileAccount *account, Judgement *judgement) {
    const Totals &totals = judgement->totals;
    // These notes come only from the blocks in use, as totals_of gathered them.
    if (totals.backwards.total + totals.same.total + totals.nan_time.total > 0) {
        add(judgement, FINDING_TIME_ORDER, FINDING_WARNS,
            "key times out of order, repeated or not a number: no blend there",
            "keys out of time order are not blended: save the motion again from Layout, which "
            "writes its keys in time order");
    }
    // have_times ensures first_time came from a key with a time that is a number, before
    // start_time is compared with it.
    if (account->any_key && account->have_times && account->start_time < account->first_time) {
        add(judgement, FINDING_EARLY_START, FINDING_WARNS,
            "the path starts before every key it uses",
            "a key read before the used blocks (a replaced block) starts the path early: the "
            "first point comes before the first key and the last key's point is not made");
    }
    // repeats is counted only when a path was made, from equal neighbouring points.
    if (account->repeats > 0) {
        add(judgement, FINDING_REPEATED_POINTS, FINDING_WARNS,
            plural(account->repeats, "point repeats", "points repeat") + " the one before",
            "points repeat where keys hold the position still (keys of rotation or scale): "
            "nothing is wrong, the curve just has several points at one place");
    }
}

// shape and totals must be set before the judges run, since each judge reads them from the
// judgement.
Judgement judge_file(const FileAccount *account) {
    Judgement judgement;
    judgement.shape = shape_of(account);
    judgement.totals = totals_of(account);
    judge_kind(account, &judgement);
    judge_blocks(account, &judgement);
    judge_replacing(&judgement);
    judge_path(account, &judgement);
    // Added findings always warn and always follow the account's own findings.
    for (const AddedFinding &added : account->added_findings) {
        add(&judgement, FINDING_ADDED, FINDING_WARNS, added.warning, added.advice);
    }
    return judgement;
}

// Returns a pointer into judgement.findings, valid only while that judgement lives and its list is
// left unchanged.
const Finding *finding_of_kind(const Judgement &judgement, FindingKind kind) {
    for (const Finding &finding : judgement.findings) {
        if (finding.kind == kind) {
            return &finding;
        }
    }
    return nullptr;
}
