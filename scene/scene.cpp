#include "scene/scene.h"

#include <stdio.h>
#include <string.h>

#include "platform/heap.h"

// --- Lines ------------------------------------------------------------------

// One line of the text: its bytes are [start, end), without the line end;
// `next` is where the following line starts (the text's size after the last).
struct Line {
    int64_t start;
    int64_t end;
    int64_t next;
    int crlf; // it ends in CR LF
};

static Line line_at(const Scene *scene, int64_t at) {
    Line line;
    line.start = at;
    const void *newline = memchr(scene->text + at, '\n', (size_t)(scene->size - at));
    line.next = newline != nullptr ? (const unsigned char *)newline - scene->text + 1 : scene->size;
    line.end = newline != nullptr ? line.next - 1 : scene->size;
    line.crlf = newline != nullptr && line.end > at && scene->text[line.end - 1] == '\r';
    if (line.crlf) {
        line.end--;
    }
    return line;
}

static int is_blank(unsigned char c) {
    return c == ' ' || c == '\t';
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

// The line's first character other than a blank, or 0.
static unsigned char first_character(const Scene *scene, const Line *line) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    return at < line->end ? scene->text[at] : 0;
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

// The channel blocks after a motion line, starting with the line at `at`
// ("NumChannels N" first, where it stands). A block is a "Channel" line and
// the braced lines after it, up to the line that closes the first brace
// (or the end of the text). Records where the blocks lie and returns where
// the scan goes on: the line after the last block.
static int64_t find_channel_blocks(const Scene *scene, int64_t at, SceneItem *item) {
    if (at < scene->size) {
        Line first = line_at(scene, at);
        int64_t word = skip_blanks(scene, first.start, first.end);
        if (span_is(scene, word, token_end(scene, word, first.end), "NumChannels")) {
            at = first.next;
        }
    }
    item->blocks_start = at;
    item->channels = 0;
    while (at < scene->size && item->channels < INT32_MAX) {
        Line marker = line_at(scene, at);
        int64_t word = skip_blanks(scene, marker.start, marker.end);
        if (!span_is(scene, word, token_end(scene, word, marker.end), "Channel") ||
            marker.next == scene->size) {
            break;
        }
        Line body = line_at(scene, marker.next);
        if (first_character(scene, &body) != '{') {
            break;
        }
        int64_t depth = 0;
        do {
            unsigned char c = first_character(scene, &body);
            depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            at = body.next;
            if (at < scene->size) {
                body = line_at(scene, at);
            }
        } while (depth > 0 && at < scene->size);
        item->channels++;
    }
    item->blocks_end = at;
    return at;
}

// How many lines end in [from, to): the scan passes over channel blocks
// without looking at their lines one by one.
static int64_t lines_between(const Scene *scene, int64_t from, int64_t to) {
    int64_t count = 0;
    while (from < to) {
        const void *newline = memchr(scene->text + from, '\n', (size_t)(to - from));
        if (newline == nullptr) {
            break;
        }
        from = (const unsigned char *)newline - scene->text + 1;
        count++;
    }
    return count;
}

// One pass over the text: stores the first `capacity` items that have a
// motion and returns how many there are.
static int32_t scan_items(const Scene *scene, int64_t from, int64_t from_line, SceneItem *items,
                          int32_t capacity) {
    int32_t count = 0;
    int64_t number = from_line; // the number of the line at `at`
    int open = 0;               // an item line has been seen
    int has_motion = 0;
    const ItemLine *kind = nullptr;
    SceneItem item = {};
    int64_t at = from;
    for (;;) {
        Line line = at < scene->size ? line_at(scene, at) : Line{at, at, at, 0};
        const ItemLine *starts = nullptr;
        if (at < scene->size) {
            for (int k = 0; k < ITEM_LINE_COUNT; k++) {
                if (first_word_is(scene, &line, ITEM_LINES[k].word)) {
                    starts = &ITEM_LINES[k];
                }
            }
        }
        // An item is complete when the next one starts or the text ends; its
        // name line may stand after its motion.
        if ((starts != nullptr || at >= scene->size) && open && has_motion && count < INT32_MAX) {
            if (count < capacity) {
                items[count] = item;
            }
            count++;
        }
        if (at >= scene->size) {
            return count;
        }
        at = line.next;
        number++;
        if (starts != nullptr) {
            open = 1;
            has_motion = 0;
            kind = starts;
            item = SceneItem{};
            item.kind = starts->kind;
            item.added_at = line.start;
            item.line = number - 1;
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
                int64_t blocks = at;
                at = find_channel_blocks(scene, at, &item);
                number += lines_between(scene, blocks, at);
                break;
            }
        }
    }
}

// A version line: a whole number, blanks around it allowed.
static int read_version(const Scene *scene, const Line *line, int *version) {
    int64_t at = skip_blanks(scene, line->start, line->end);
    int64_t stop = token_end(scene, at, line->end);
    if (at == stop || stop - at > 6 || skip_blanks(scene, stop, line->end) != line->end) {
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

static int scan_text(Scene *scene, const unsigned char *text, int64_t size) {
    scene->text = text;
    scene->size = size;
    scene->version = 0;
    scene->items = nullptr;
    scene->count = 0;
    if (size <= 0) {
        return SCENE_NOT_A_SCENE;
    }
    Line header = line_at(scene, 0);
    if (!span_is(scene, header.start, token_end(scene, header.start, header.end), "LWSC") ||
        skip_blanks(scene, token_end(scene, header.start, header.end), header.end) != header.end ||
        header.next >= size) {
        return SCENE_NOT_A_SCENE;
    }
    Line version = line_at(scene, header.next);
    if (!read_version(scene, &version, &scene->version)) {
        return SCENE_NOT_A_SCENE;
    }
    if (scene->version < 3) {
        return SCENE_OLD_FORMAT;
    }
    int32_t count = scan_items(scene, version.next, 3, nullptr, 0);
    if (count == 0) {
        return SCENE_OK;
    }
    size_t bytes = 0;
    if (!heap_array_bytes(count, sizeof(SceneItem), &bytes)) {
        return SCENE_NO_MEMORY;
    }
    scene->items = (SceneItem *)heap_alloc(bytes);
    if (scene->items == nullptr) {
        return SCENE_NO_MEMORY;
    }
    scene->count = scan_items(scene, version.next, 3, scene->items, count);
    return SCENE_OK;
}

int scene_scan(Scene *scene, const unsigned char *text, int64_t size) {
    scene->loaded = nullptr;
    return scan_text(scene, text, size);
}

void scene_release(Scene *scene) {
    heap_free(scene->items);
    heap_free(scene->loaded);
    scene->items = nullptr;
    scene->loaded = nullptr;
    scene->text = nullptr;
    scene->count = 0;
}

const char *scene_kind_name(int kind) {
    static const char *const NAMES[] = {"object", "null", "light", "camera", "bone"};
    return kind >= 0 && kind <= SCENE_BONE ? NAMES[kind] : "item";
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

int scene_item_motion(const Scene *scene, int32_t index, unsigned char **bytes, int64_t *size) {
    const SceneItem *item = &scene->items[index];
    const char *end = item->crlf ? "\r\n" : "\n";
    char header[96];
    int header_length = snprintf(header, sizeof header, "LWMO%s3%s%sNumChannels %d%s", end, end,
                                 end, (int)item->channels, end);
    int64_t blocks = item->blocks_end - item->blocks_start;
    uint64_t total = (uint64_t)header_length + (uint64_t)blocks;
    if (total > SIZE_MAX) {
        return 0;
    }
    unsigned char *text = (unsigned char *)heap_alloc((size_t)total);
    if (text == nullptr) {
        return 0;
    }
    memcpy(text, header, (size_t)header_length);
    memcpy(text + header_length, scene->text + item->blocks_start, (size_t)blocks);
    *bytes = text;
    *size = (int64_t)total;
    return 1;
}
