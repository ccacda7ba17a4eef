/*
 * Builds the sentences the tool prints about an item's place in the scene's tree. These say how an
 * item is named, who moves it, how far its scene path departs and the command that bakes it, and
 * which host settings of the item and its ancestors that path does not follow. Text taken from the
 * scene or from the file name passes through format_terminal_text before it joins a sentence.
 * host_settings_of gathers the settings grouped by item and sorted by line within each group.
 * host_settings_list and host_settings_note rely on that grouping, since they join neighbours that
 * share an item.
 */
#include "tool/world_words.h"

#include <string.h>

#include <algorithm>

#include "formats/point_format.h"
#include "formats/terminal_text.h"

// A setting's line is quoted up to this many bytes.
enum { SETTING_QUOTE_LIMIT = 60 };

// `length` bytes of the scene from `start`, safe to print.
static std::string scene_text(const Scene *scene, int64_t start, int64_t length) {
    char buffer[1024];
    // At most 200 bytes of the scene are quoted, and format_terminal_text writes them into the
    // fixed buffer, whose size bounds the result.
    size_t limit = length > 200 ? 200 : (size_t)length;
    format_terminal_text(buffer, sizeof buffer, (const char *)scene->text + start, limit);
    return buffer;
}

std::string node_words(const Scene *scene, int32_t node) {
    const SceneNode *item = &scene->nodes[node];
    if (item->motion < 0) {
        char words[320];
        scene_node_words(scene, node, words, sizeof words);
        // Sized so that every byte of `words` can grow into an escaped form of
        // TERMINAL_ESCAPE_SIZE bytes.
        char safe[sizeof words * TERMINAL_ESCAPE_SIZE];
        format_terminal_text(safe, sizeof safe, words, strlen(words));
        return safe;
    }
    // An item with a motion is named by its 1-based number: motion 1 reads "item 2".
    return "item " + std::to_string(item->motion + 1) + " (" + scene_kind_name(item->kind) + " " +
           scene_text(scene, item->name_start, item->name_length) + ")";
}

// The line of a setting as it stands, without its line end and trailing
// blanks, cut at SETTING_QUOTE_LIMIT bytes.
static std::string setting_line_text(const Scene *scene, int64_t at) {
    // Stops at the end of the scene, at a line end, or after SETTING_QUOTE_LIMIT bytes, whichever
    // comes first.
    int64_t end = at;
    while (end < scene->size && end - at < SETTING_QUOTE_LIMIT && scene->text[end] != '\n' &&
           scene->text[end] != '\r') {
        end++;
    }
    // The line counts as cut only when the limit was hit with more of the same line still to come.
    // A 75-byte line gives its first 60 bytes and "...", while a line of exactly 60 bytes gets no
    // "...".
    int cut = end - at == SETTING_QUOTE_LIMIT && end < scene->size && scene->text[end] != '\n' &&
              scene->text[end] != '\r';
    // Blanks are trimmed after the cut is decided, so a cut line ending in blanks shows "..."
    // right after its last word.
    while (end > at && (scene->text[end - 1] == ' ' || scene->text[end - 1] == '\t')) {
        end--;
    }
    return scene_text(scene, at, end - at) + (cut ? "..." : "");
}

std::vector<HostSetting> host_settings_of(const Scene *scene, int32_t node, int ancestors) {
    std::vector<HostSetting> settings;
    // A node out of place may sit on a loop of parents: the walk is bounded
    // by the count of nodes.
    for (int32_t at = node, steps = 0; at >= 0 && steps < scene->node_count; steps++) {
        const SceneNode *item = &scene->nodes[at];
        // `first` marks where this item's settings begin, so the sort below orders only them.
        // Earlier items keep their place: the item first, then its parent, and so on up.
        size_t first = settings.size();
        for (int setting = 0; setting < SCENE_SETTING_COUNT; setting++) {
            if (item->setting_at[setting] >= 0) {
                settings.push_back({at, setting,
                                    setting_line_text(scene, item->setting_at[setting]),
                                    item->setting_line[setting]});
            }
        }
        // Each item's in the order of its lines.
        std::sort(settings.begin() + (std::ptrdiff_t)first, settings.end(),
                  [](const HostSetting &a, const HostSetting &b) { return a.line < b.line; });
        // The item's own settings are kept even when its parent link is at fault; only the walk
        // past it stops.
        if (!ancestors || item->fault != SCENE_PARENT_FINE) {
            break;
        }
        at = item->parent;
    }
    return settings;
}

// How `other`, the item of `node` or one above it, is related to it: "",
// "its parent" or "its ancestor".
static std::string relation(const Scene *scene, int32_t node, int32_t other) {
    if (other == node) {
        return "";
    }
    // Only the direct parent is told apart. Any item further up is "its ancestor".
    return scene->nodes[node].parent == other ? "its parent" : "its ancestor";
}

// Who has a setting, for a caption: "the item", "item 1, its parent" (an
// item without a motion by its words).
static std::string holder_words(const Scene *scene, int32_t node, int32_t at) {
    if (at == node) {
        return "the item";
    }
    const SceneNode *item = &scene->nodes[at];
    // Here an item with a motion is named by its number alone; an item without one has no number,
    // so node_words names it.
    std::string who =
        item->motion >= 0 ? "item " + std::to_string(item->motion + 1) : node_words(scene, at);
    return who + ", " + relation(scene, node, at);
}

std::string host_settings_list(const Scene *scene, int32_t node,
                               const std::vector<HostSetting> &settings) {
    std::string text;
    for (size_t i = 0; i < settings.size(); i++) {
        const HostSetting &setting = settings[i];
        if (i > 0 && settings[i - 1].node == setting.node) {
            text +=
                i + 1 < settings.size() && settings[i + 1].node == setting.node ? ", " : " and ";
        } else {
            std::string related = relation(scene, node, setting.node);
            // Each item after the first opens a "; " clause, led by its relation when it is not
            // the item itself.
            text += (i > 0 ? "; " : "") + (related.empty() ? "" : related + " ") +
                    node_words(scene, setting.node) + " has ";
        }
        text += "\"" + setting.way + "\" (line " + std::to_string(setting.line) + ")";
    }
    return text;
}

std::string host_settings_note(const Scene *scene, int32_t node,
                               const std::vector<HostSetting> &settings) {
    if (settings.empty()) {
        return "";
    }
    std::string text = "not followed: ";
    for (size_t i = 0; i < settings.size(); i++) {
        int32_t at = settings[i].node;
        // Grouping as in host_settings_list: ", " within one item and "; " between items, with the
        // holder named once after each item's last setting. For example: "A, B (the item); C (item
        // 1, its parent)".
        int same_item = i > 0 && settings[i - 1].node == at;
        text += i == 0 ? "" : same_item ? ", " : "; ";
        text += scene_setting_word(settings[i].setting);
        if (i + 1 == settings.size() || settings[i + 1].node != at) {
            text += " (" + holder_words(scene, node, at) + ")";
        }
    }
    return text + ": the host may move the item elsewhere";
}

std::string parents_words(const Scene *scene, int32_t node) {
    const SceneNode *item = &scene->nodes[node];
    if (item->parent < 0) {
        return "";
    }
    std::string text = "its parent " + node_words(scene, item->parent);
    // depth counts the items above this one. Depth 3 adds "and 2 items above it" after the parent;
    // depth 1 adds nothing.
    if (item->depth > 1) {
        text += " and " + std::to_string(item->depth - 1) +
                (item->depth == 2 ? " item above it" : " items above it");
    }
    return text;
}

std::string departure_number(double value) {
    char text[NUMBER_TEXT_SIZE];
    format_rounded_number(text, value, 4);
    return text;
}

std::string world_bake_command(int32_t index, const char *scene_name) {
    char name[1024];
    format_terminal_text(name, sizeof name, scene_name, strlen(scene_name));
    // Items are numbered from 1 in the command, so index 0 is extracted as "1".
    return "skeilo-path --extract " + std::to_string(index + 1) + " " + name +
           " OUT.mot --bake --world";
}

std::string departure_sentence(const Scene *scene, int32_t index, const char *scene_name,
                               double distance, double time) {
    int32_t node = scene->items[index].node;
    // Both numbers go through departure_number, so the distance and the time show with the same
    // rounding.
    return node_words(scene, node) + " moves with " + parents_words(scene, node) +
           ": its path in the scene departs from its own path by up to " +
           departure_number(distance) + " (at time " + departure_number(time) +
           "). For a curve of where it goes in the scene, bake it with " +
           world_bake_command(index, scene_name) + ".";
}
