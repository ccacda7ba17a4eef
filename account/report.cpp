// The report (--explain) and the picture's notes, both printed from the one
// list of findings that judge_file decides.
#include "account/account.h"
#include "account/findings.h"
#include "account/words.h"

enum { REPORT_WIDTH = 78 };

// Prints one paragraph wrapped at REPORT_WIDTH columns between words, its
// later lines indented by two blanks.
static void print_wrapped(FILE *out, const std::string &text) {
    size_t start = 0;
    size_t width = REPORT_WIDTH;
    // The first line may take REPORT_WIDTH characters and each later one two fewer, since it
    // starts with two blanks, so no printed line passes 78 columns unless it has no blank to cut
    // at.
    while (text.size() - start > width) {
        // Cuts at the last blank within the allowed width, so a 100-character text with its last
        // such blank at index 70 prints 70 characters and goes on from index 71.
        size_t cut = text.rfind(' ', start + width);
        // If there is no blank in the window, or only one right at start (as after two blanks in a
        // row), it cuts at the first blank past the window instead; when none is left, the rest
        // prints as one overlong line.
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

static int has(const Judgement &judgement, FindingKind kind) {
    return finding_of_kind(judgement, kind) != nullptr;
}

// --- What the file is -------------------------------------------------------

static void print_scene(const FileAccount *account, const Judgement &judgement, FILE *out) {
    const Shape &shape = judgement.shape;
    std::string text = "This is a scene file. The command reads every item's channel blocks in "
                       "turn, each replacing the one before for the same channel, so it ";
    // With one item it is named once here; otherwise the text lists which item each channel came
    // from.
    if (shape.one_item) {
        text += "uses the channels of the last item whose blocks it read: " +
                item_text(account, shape.used_item) + ".";
    } else {
        text += "takes each channel from the last item with a block for it: " +
                channels_by_item(account) + ".";
    }
    // Mentioned only when some items had blocks and none of those blocks is in use.
    if (shape.other_items > 0) {
        text += " " + plural(shape.other_blocks_replaced, "block", "blocks") + " of " +
                plural(shape.other_items, "other item", "other items") + " were replaced.";
    }
    print_wrapped(out, text + " Take out the item you want with --extract.");
}

static void print_kind(const FileAccount *account, const Judgement &judgement, FILE *out) {
    // The scene paragraph comes first, and then at most one paragraph explains an empty curve: the
    // highest-ranked of the three findings that cause it.
    if (judgement.shape.scene) {
        print_scene(account, judgement, out);
    }
    if (has(judgement, FINDING_OLD_LAYOUT)) {
        print_wrapped(out, std::string("This is the old ") +
                               (account->kind == FILE_SCENE ? "scene" : "motion") +
                               " layout (version " + number_text(account->version) +
                               ") without channel markers: the command finds no channel in it "
                               "and gives an empty curve. Save it again from a current "
                               "LightWave.");
    } else if (has(judgement, FINDING_NO_ITEMS)) {
        print_wrapped(out, "This scene has no item with a motion: the curve is empty.");
    } else if (has(judgement, FINDING_NO_CHANNEL)) {
        print_wrapped(out, "No block of channel 0, 1 or 2 was found: the curve is empty.");
    }
}

// --- The channels -------------------------------------------------------------

static std::string channel_text(const FileAccount *account, const Judgement &judgement,
                                int channel) {
    // AXIS_NAME has three entries, so channel must be 0, 1 or 2, as the loop in account_print
    // passes.
    std::string text = "Channel " + int_text(channel) + " (" + AXIS_NAME[channel] + "): ";
    const BlockRecord *block = used_block(account, channel);
    if (block == nullptr) {
        return text + "no block found: the channel is empty.";
    }
    text += block_text(*block);
    // The item is named for each channel only when a scene's channels come from several items;
    // with one item, the scene paragraph has already named it.
    if (judgement.shape.scene && !judgement.shape.one_item) {
        text += " (" + item_text(account, block->item) + ")";
    }
    // A skipped block gave no keys, so nothing about its count or key lines follows.
    if (block->skipped) {
        return text + "; skipped: " + skip_reason(*block) + "; the channel is empty.";
    }
    text += "; count " + int_text(block->count);
    // The count line is quoted when the count kept differs from the number read, for example a
    // count of 2 beside a number of 2.5, or when no number starts the line.
    if ((double)block->count != block->number || !count_has_number(*block)) {
        text += " (count line " + int_text(block->count_line) + " reads " +
                shortened_quote(block->count_text) + ")";
    }
    // Keys made by repeating the last line read, when the file ended inside the block, were not
    // read from key lines: a count of 5 with 2 repeated gives 3 key lines read.
    int32_t read = block->count - block->repeated;
    if (read == 0) {
        return text + "; no key line read.";
    }
    return text + "; " + int_text(block->usable) + " of " + plural(read, "key line", "key lines") +
           " held a key.";
}

// --- The details of the findings -------------------------------------------------

static void print_cut_short(const FileAccount *account, FILE *out) {
    for (int channel = 0; channel < 3; channel++) {
        const BlockRecord *block = used_block(account, channel);
        // A used block with repeated keys is one the file ended inside, and each such channel gets
        // its own paragraph.
        if (block != nullptr && block->repeated > 0) {
            print_wrapped(out,
                          "The file ends inside channel " + int_text(channel) + "'s block: " +
                              (block->repeated == 1
                                   ? std::string("its last key repeats")
                                   : "its last " + int_text(block->repeated) + " keys repeat") +
                              " the last line read (line " + int_text(block->repeated_line) + ").");
        }
    }
}

static void print_markers(const FileAccount *account, const Judgement &judgement, FILE *out) {
    for (const SwallowedMarker &lost : account->swallowed) {
        // Each swallowed marker names the block whose key line took it; lost.block indexes
        // account->blocks.
        print_wrapped(
            out, "Line " + int_text(lost.line) + " holds a marker (" + shortened_text(lost.marker) +
                     ") but was read as a key line of the block at line " +
                     int_text(account->blocks[(size_t)lost.block].line) + ": that block is lost.");
    }
    const Totals &totals = judgement.totals;
    if (totals.in_text == 0) {
        return;
    }
    std::string lines;
    for (size_t i = 0; i < totals.in_text_first.size(); i++) {
        const BlockRecord *block = totals.in_text_first[i];
        lines += i == 0 ? ""
                 : i + 1 == totals.in_text_first.size() && totals.in_text == (int64_t)i + 1
                     ? " and "
                     : ", ";
        lines += "line " + int_text(block->line) + " (" + shortened_text(block->shown) + ")";
    }
    if (totals.in_text > (int64_t)totals.in_text_first.size()) {
        lines += " and " + plural(totals.in_text - (int64_t)totals.in_text_first.size(),
                                  "more line", "more lines");
    }
    print_wrapped(out, "Read as block markers though the marker stands inside other text, where "
                       "no block of that channel begins: " +
                           lines + ".");
}

static void print_replacing(const FileAccount *account, const Judgement &judgement, FILE *out) {
    const Totals &totals = judgement.totals;
    if (has(judgement, FINDING_REPLACED)) {
        print_wrapped(out, "Replaced by a later block for the same channel: " +
                               plural(totals.replaced, "block", "blocks") + " (at " +
                               lines_text(totals.replaced_lines, "block", "blocks") +
                               "), and with them " + plural(totals.keys_dropped, "key", "keys") +
                               ".");
    }
    if (has(judgement, FINDING_SKIPPED_REPLACED)) {
        // Every block that was both skipped and replaced gets its own paragraph, with the reason
        // it gave no keys.
        for (const BlockRecord &block : account->blocks) {
            if (block.skipped && block.replaced) {
                print_wrapped(out, "Skipped: the block at " + block_text(block) + ": " +
                                       skip_reason(block) + ".");
            }
        }
    }
}

static void print_time_order(const Judgement &judgement, FILE *out) {
    const Totals &totals = judgement.totals;
    // The three lists print in this fixed order, and a list with no entries prints nothing.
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
}

static void print_details(const FileAccount *account, const Judgement &judgement, FILE *out) {
    // Paragraphs come in the order missing keys, cut short, markers, replaced blocks, time order;
    // print_markers and print_replacing check for themselves whether they have anything to say.
    if (has(judgement, FINDING_MISSING_KEYS)) {
        print_wrapped(out, "Key lines without a key, each giving the key " +
                               decimal_text(MISSING_KEY_VALUE) + " at time " +
                               number_text(MISSING_KEY_TIME) + ": " +
                               lines_text(judgement.totals.missing) + ".");
    }
    if (has(judgement, FINDING_CUT_SHORT)) {
        print_cut_short(account, out);
    }
    print_markers(account, judgement, out);
    print_replacing(account, judgement, out);
    if (has(judgement, FINDING_TIME_ORDER)) {
        print_time_order(judgement, out);
    }
}

// --- The path and the verdict -----------------------------------------------------

static void print_path(const FileAccount *account, const Judgement &judgement, FILE *out) {
    std::string path = "Path: " + plural(account->points, "point", "points");
    if (account->have_times) {
        // Times are shown only when the account has them, and equal first and last times print as
        // one time.
        path += account->first_time == account->last_time
                    ? ", keys at time " + number_text(account->first_time)
                    : ", keys from time " + number_text(account->first_time) + " to " +
                          number_text(account->last_time);
    }
    if (has(judgement, FINDING_REPEATED_POINTS)) {
        path +=
            "; " + plural(account->repeats, "point repeats", "points repeat") + " the one before";
    }
    // When the path was not made, its point count is still given, followed by this note.
    if (!account->path_made) {
        path += " (too many to make here)";
    }
    print_wrapped(out, path + ".");
    if (has(judgement, FINDING_EARLY_START)) {
        print_wrapped(out, "The path starts at time " + number_text(account->start_time) +
                               ", before every key it uses (a key of a replaced block set it): "
                               "its first point comes before the first key, and the last key's "
                               "point is not made.");
    }
}

// The verdict stays on one line, whatever its length.
static void print_verdict(const Judgement &judgement, FILE *out) {
    // Findings that are only told are passed over; when none warns, the verdict says nothing is
    // unusual even if the report told some.
    for (const Finding &finding : judgement.findings) {
        if (finding.weight == FINDING_WARNS) {
            fprintf(out, "Verdict: %s.\n", finding.advice.c_str());
            return;
        }
    }
    fputs("Verdict: nothing unusual; the curve follows the keys as they stand.\n", out);
}

void account_print(const FileAccount *account, FILE *out) {
    // The file is judged once here and handed to every part, so the report's paragraphs and the
    // verdict agree on one list.
    Judgement judgement = judge_file(account);
    print_wrapped(out, "How the command reads " + safe_text(account->name) + " (" +
                           plural(account->lines, "line", "lines") + "):");
    print_kind(account, judgement, out);
    fputc('\n', out);
    // One line per channel (X, Y and Z), whether or not the channel has a block.
    for (int channel = 0; channel < 3; channel++) {
        print_wrapped(out, channel_text(account, judgement, channel));
    }
    print_details(account, judgement, out);
    fputc('\n', out);
    print_path(account, judgement, out);
    // Paragraphs added from outside the account come after the path, just before the verdict.
    for (const std::string &paragraph : account->added_paragraphs) {
        print_wrapped(out, paragraph);
    }
    print_verdict(judgement, out);
}

std::vector<std::string> account_warnings(const FileAccount *account) {
    std::vector<std::string> warnings;
    // Judges the file anew on each call and keeps the short warnings in rank order, leaving out
    // findings that are only told.
    for (const Finding &finding : judge_file(account).findings) {
        if (finding.weight == FINDING_WARNS) {
            warnings.push_back(finding.warning);
        }
    }
    return warnings;
}
