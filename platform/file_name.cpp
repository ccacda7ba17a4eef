#include "platform/file_name.h"

// The number of bytes a UTF-8 sequence starting at `text` takes, or 0 when
// no valid sequence starts there. Stops at the first byte that does not fit,
// so it never reads past a terminator.
static int utf8_sequence_length(const unsigned char *text) {
    unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range depends on the lead byte: this is what keeps
    // out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF
    // (F4).
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    if (text[1] < low || text[1] > high) {
        return 0;
    }
    for (int i = 2; i < length; i++) {
        if (text[i] < 0x80 || text[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

FileNameEncoding file_name_encoding(const char *name) {
    const unsigned char *text = reinterpret_cast<const unsigned char *>(name);
    FileNameEncoding result = FILE_NAME_ASCII;
    while (*text != '\0') {
        int length = utf8_sequence_length(text);
        if (length == 0) {
            return FILE_NAME_NOT_UTF8;
        }
        if (length > 1) {
            result = FILE_NAME_UTF8;
        }
        text += length;
    }
    return result;
}

static bool is_separator(char16_t c) {
    return c == u'\\' || c == u'/';
}

static bool is_letter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

static int32_t wide_length(const char16_t *text) {
    int32_t length = 0;
    while (text[length] != 0) {
        length++;
    }
    return length;
}

// "UNC\" after "\\?\", in any letter case, as Windows takes it.
static bool is_unc_marker(const char16_t *text) {
    return (text[0] == u'U' || text[0] == u'u') && (text[1] == u'N' || text[1] == u'n') &&
           (text[2] == u'C' || text[2] == u'c') && text[3] == u'\\';
}

FilePathKind file_path_kind(const char16_t *path) {
    // Only the exact "\\?\" turns normalisation off; "//?/" and "\\.\" (with
    // either slash) name the device space, as does the NT prefix "\??\".
    if (path[0] == u'\\' && path[1] == u'\\' && path[2] == u'?' && path[3] == u'\\') {
        const char16_t *rest = path + 4;
        if (is_letter(rest[0]) && rest[1] == u':' && rest[2] == u'\\') {
            return FILE_PATH_EXTENDED;
        }
        return is_unc_marker(rest) ? FILE_PATH_EXTENDED : FILE_PATH_DEVICE;
    }
    if (path[0] == u'\\' && path[1] == u'?' && path[2] == u'?' && path[3] == u'\\') {
        return FILE_PATH_DEVICE;
    }
    if (is_separator(path[0]) && is_separator(path[1])) {
        if ((path[2] == u'.' || path[2] == u'?') && (path[3] == 0 || is_separator(path[3]))) {
            return FILE_PATH_DEVICE;
        }
        return FILE_PATH_UNC;
    }
    if (is_letter(path[0]) && path[1] == u':' && is_separator(path[2])) {
        return FILE_PATH_DRIVE;
    }
    return FILE_PATH_OTHER;
}

void file_name_use_backslashes(char16_t *path) {
    for (; *path != 0; path++) {
        if (*path == u'/') {
            *path = u'\\';
        }
    }
}

int32_t file_name_long_form(char16_t *path, int32_t capacity) {
    FilePathKind kind = file_path_kind(path);
    if (kind == FILE_PATH_EXTENDED) {
        return wide_length(path);
    }
    // A drive path keeps all of its units behind "\\?\"; a UNC path drops
    // its two leading slashes for "\\?\UNC\".
    const char16_t *prefix;
    int32_t kept_from;
    if (kind == FILE_PATH_DRIVE) {
        prefix = u"\\\\?\\";
        kept_from = 0;
    } else if (kind == FILE_PATH_UNC) {
        prefix = u"\\\\?\\UNC\\";
        kept_from = 2;
    } else {
        return -1;
    }
    int32_t prefix_length = wide_length(prefix);
    int32_t length = wide_length(path);
    int32_t kept = length - kept_from;
    // With its terminator the result takes prefix_length + kept + 1 units.
    if (capacity <= 0 || kept >= capacity - prefix_length) {
        return -1;
    }
    // The kept units move right (the prefix is longer than what it
    // replaces), so they are copied from the end, terminator included.
    for (int32_t i = kept; i >= 0; i--) {
        path[prefix_length + i] = path[kept_from + i];
    }
    for (int32_t i = 0; i < prefix_length; i++) {
        path[i] = prefix[i];
    }
    file_name_use_backslashes(path + prefix_length);
    return prefix_length + kept;
}

FileOpenWay file_name_open_way(const char16_t *name, char16_t *full, int32_t capacity) {
    FilePathKind kind = file_path_kind(name);
    if (kind == FILE_PATH_DEVICE) {
        return FILE_OPEN_DEVICE;
    }
    // A name in the long form already says exactly what to open; past the
    // classic limit it goes to the wide call, as the code-page one would
    // refuse it, so it is copied into `full` as it is.
    if (kind == FILE_PATH_EXTENDED) {
        int32_t length = wide_length(name);
        if (length < FILE_NAME_CLASSIC_SIZE) {
            return FILE_OPEN_NAME;
        }
        if (length >= capacity) {
            return FILE_OPEN_TOO_LONG;
        }
        for (int32_t i = 0; i <= length; i++) {
            full[i] = name[i];
        }
        return FILE_OPEN_LONG_FORM;
    }
    // Windows turns a device name ("NUL", "C:\x\COM1", ...) into its
    // "\\.\" form: refused before anything is opened, since a port or a
    // console may block or never end.
    if (file_path_kind(full) == FILE_PATH_DEVICE) {
        return FILE_OPEN_DEVICE;
    }
    // Within the classic limit the name goes to Windows as it is, exactly as
    // an ordinary open would pass it. The limit applies to the name itself
    // (the code-page call converts it into a buffer of that size) and to the
    // full path that Windows makes of it.
    if (wide_length(name) < FILE_NAME_CLASSIC_SIZE && wide_length(full) < FILE_NAME_CLASSIC_SIZE) {
        return FILE_OPEN_NAME;
    }
    if (file_name_long_form(full, capacity) < 0) {
        return FILE_OPEN_TOO_LONG;
    }
    return FILE_OPEN_LONG_FORM;
}
