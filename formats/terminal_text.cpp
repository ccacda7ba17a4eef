/*
 * Makes arbitrary bytes safe to print on a terminal. Valid UTF-8 characters pass through
 * unchanged, while invalid bytes and C0/C1 control characters each become a \xNN escape of their
 * first byte. next_piece makes that choice for each piece and is shared by every function here, so
 * streaming, buffering, column counting and formatted printing all agree on the same output.
 */
#include "formats/terminal_text.h"

#include <stdarg.h>
#include <string.h>

// Length of the valid UTF-8 character at text[0] (of `left` bytes), or 0 when
// the bytes there are not one (RFC 3629: no overlong forms, no surrogates,
// nothing past U+10FFFF).
static size_t utf8_character_length(const unsigned char *text, size_t left) {
    unsigned char lead = text[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 needs A0..BF (no overlong forms), ED stops at 9F (no surrogates), F0 needs 90.. (no
        // overlong forms), and F4 stops at 8F (nothing past U+10FFFF).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // Testing `left` first keeps text[1] from being read past the end.
    if (left < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (size_t i = 2; i < length; i++) {
        if (text[i] < 0x80 || text[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The next piece of the safe form, starting at text[0]: either `*take` bytes
// copied as they are, or (when the piece is an escape) one byte written into
// `escape`. Returns the piece's length in the output.
static size_t next_piece(const unsigned char *text, size_t left, size_t *take, char *escape) {
    size_t length = utf8_character_length(text, left);
    // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F, hence the second test.
    int control = length == 1 ? (text[0] < 0x20 || text[0] == 0x7F)
                              : (length == 2 && text[0] == 0xC2 && text[1] < 0xA0);
    // Only one byte is consumed even for a bad multi-byte lead, so each following byte is judged
    // on its own; a stray continuation byte fails as a lead and gets its own escape.
    if (length == 0 || control) {
        static const char HEX[] = "0123456789abcdef";
        escape[0] = '\\';
        escape[1] = 'x';
        escape[2] = HEX[text[0] >> 4];
        escape[3] = HEX[text[0] & 15];
        *take = 1;
        return TERMINAL_ESCAPE_SIZE;
    }
    *take = length;
    return 0;
}

int write_terminal_text(FILE *out, const char *text, size_t length) {
    const unsigned char *bytes = (const unsigned char *)text;
    size_t at = 0;
    int ok = 1;
    while (at < length) {
        // A run of bytes that need no escape goes out in one write.
        size_t run = at, take = 0;
        char escape[TERMINAL_ESCAPE_SIZE];
        size_t escaped = 0;
        // The loop stops at the first escape, leaving that escape's `take`, `escape` and `escaped`
        // set.
        while (run < length &&
               (escaped = next_piece(bytes + run, length - run, &take, escape)) == 0) {
            run += take;
        }
        if (run > at && fwrite(bytes + at, 1, run - at, out) != run - at) {
            ok = 0;
        }
        if (run < length && fwrite(escape, 1, escaped, out) != escaped) {
            ok = 0;
        }
        // When the run reached the end, `take` belongs to a piece already copied, so it is not
        // added again.
        at = run < length ? run + take : run;
    }
    return ok;
}

size_t format_terminal_text(char *buffer, size_t size, const char *text, size_t length) {
    const unsigned char *bytes = (const unsigned char *)text;
    size_t needed = 0, written = 0;
    int full = size == 0;
    for (size_t at = 0; at < length;) {
        size_t take = 0;
        char escape[TERMINAL_ESCAPE_SIZE];
        size_t escaped = next_piece(bytes + at, length - at, &take, escape);
        const char *piece = escaped > 0 ? escape : text + at;
        size_t piece_length = escaped > 0 ? escaped : take;
        // The strict < keeps room for the terminator, and once a piece misses, `full` stays set so
        // the buffer holds a prefix. For example, size 5 with "ab" then ESC writes "ab" and
        // returns 6, because 2+4 is not below 5.
        if (!full && written + piece_length < size) {
            memcpy(buffer + written, piece, piece_length);
            written += piece_length;
        } else {
            full = 1;
        }
        needed += piece_length;
        at += take;
    }
    if (size > 0) {
        buffer[written] = '\0';
    }
    return needed;
}

size_t terminal_text_columns(const char *text, size_t length) {
    const unsigned char *bytes = (const unsigned char *)text;
    size_t columns = 0;
    for (size_t at = 0; at < length;) {
        size_t take = 0;
        char escape[TERMINAL_ESCAPE_SIZE];
        size_t escaped = next_piece(bytes + at, length - at, &take, escape);
        // Each passed-through character counts as one column.
        columns += escaped > 0 ? escaped : 1;
        at += take;
    }
    return columns;
}

int print_terminal(FILE *out, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int ok = 1;
    const char *at = format;
    while (*at != '\0') {
        size_t plain = strcspn(at, "%");
        if (plain > 0 && fwrite(at, 1, plain, out) != plain) {
            ok = 0;
        }
        at += plain;
        if (*at == '\0') {
            break;
        }
        // A trailing lone '%' reaches the else branch, since at[1] is then '\0'. The '&&' chain
        // stops before reading beyond it.
        if (at[1] == 's') {
            const char *text = va_arg(arguments, const char *);
            // The argument must be a non-null string, since strlen reads it.
            ok &= write_terminal_text(out, text, strlen(text));
            at += 2;
        } else if (at[1] == 'd') {
            ok &= fprintf(out, "%d", va_arg(arguments, int)) >= 0;
            at += 2;
        } else if (at[1] == 'l' && at[2] == 'l' && at[3] == 'd') {
            ok &= fprintf(out, "%lld", va_arg(arguments, long long)) >= 0;
            at += 4;
        } else {
            ok &= fputc('%', out) != EOF; // "%%", or a lone '%' as it stands
            at += at[1] == '%' ? 2 : 1;
        }
    }
    va_end(arguments);
    return ok;
}
