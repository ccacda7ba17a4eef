/*
 * Builds the report's words: numbers, counts with their nouns, line lists, and quoted text from
 * the file, which passes through format_terminal_text and is cut to TEXT_SHOWN bytes on a
 * character boundary before printing. The item and block descriptions are built from these pieces.
 */
#include "account/words.h"

#include <charconv>
#include <stdio.h>

#include "formats/point_format.h"
#include "formats/terminal_text.h"
#include "platform/number.h"

enum { TEXT_SHOWN = 40 }; // characters of a line quoted in the report

const char *const AXIS_NAME[3] = {"X", "Y", "Z"};

std::string number_text(double value) {
    char text[NUMBER_TEXT_SIZE];
    format_short_number(text, value);
    return text;
}

std::string decimal_text(double value) {
    char text[400]; // the longest fixed form of a double is 328 characters with its sign
    std::to_chars_result written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // If the fixed form does not fit, the short form is used instead.
    return written.ec == std::errc() ? std::string(text, written.ptr) : number_text(value);
}

std::string int_text(int64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%lld", (long long)value);
    return text;
}

std::string plural(int64_t count, const char *one, const char *many) {
    return int_text(count) + " " + (count == 1 ? one : many);
}

std::string lines_text(const LineList &list, const char *one, const char *many) {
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

std::string safe_text(const std::string &text) {
    // Measures first with a null buffer, makes room for that size plus one byte, writes, and then
    // trims to the length the second call returns.
    std::string safe(format_terminal_text(nullptr, 0, text.data(), text.size()) + 1, '\0');
    size_t length = format_terminal_text(&safe[0], safe.size(), text.data(), text.size());
    safe.resize(length);
    return safe;
}

std::string shortened_text(const std::string &text) {
    if (text.size() <= TEXT_SHOWN) {
        return safe_text(text);
    }
    // Cut between characters, not inside one.
    size_t cut = TEXT_SHOWN;
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until it stands
    // on a character's first byte.
    while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80) {
        cut--;
    }
    return safe_text(text.substr(0, cut)) + "...";
}

std::string shortened_quote(const std::string &text) {
    return "\"" + shortened_text(text) + "\"";
}

std::string item_text(const FileAccount *account, int item) {
    if (item < 0) {
        return "no item";
    }
    const ItemSeen &seen = account->items[(size_t)item];
    std::string text = std::string("the ") + seen.kind_name;
    if (!seen.name.empty()) {
        text += " " + shortened_quote(seen.name);
    }
    return text + " at line " + int_text(seen.line);
}

std::string block_text(const BlockRecord &block) {
    std::string text = "line " + int_text(block.line) + ": " + shortened_text(block.shown);
    if (block.place == MARKER_IN_TEXT) {
        text += ", read as channel " + int_text(block.channel);
    }
    return text;
}

int count_has_number(const BlockRecord &block) {
    const char *end = nullptr;
    text_to_double(block.count_text.c_str(), &end);
    // A number was read only if the parse moved end past the start of the text.
    return end != block.count_text.c_str();
}

std::string skip_reason(const BlockRecord &block) {
    std::string count =
        "count line " + int_text(block.count_line) + " " + shortened_quote(block.count_text);
    // A count of zero or more means the count was taken but its keys could not be allocated; a
    // negative count means either a number without a usable whole part or a negative number.
    if (block.count >= 0) {
        return count + ": " + plural(block.count, "key", "keys") + " cannot be allocated";
    }
    if (!count_has_whole_part(block.number)) {
        return count + " holds no whole number the command can take";
    }
    return count + " is negative";
}
