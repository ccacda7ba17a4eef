// Text that came from a file or a name, made safe to print: a terminal shows
// it and does nothing else. Control characters (C0, DEL and the C1 range
// U+0080 to U+009F), which could move the cursor or recolour the terminal,
// and bytes that are not part of valid UTF-8 are written as "\xHH", one
// escape per byte; every other character, accents and scripts included, is
// written as it is, so that a name is shown as it was typed.
#ifndef SKEILO_TERMINAL_TEXT_H
#define SKEILO_TERMINAL_TEXT_H

#include <stddef.h>
#include <stdio.h>

// Longest escaped form of one input byte ("\xHH").
enum { TERMINAL_ESCAPE_SIZE = 4 };

// Writes `length` bytes of `text` to `out` in the safe form. Returns 1, or 0
// when a write fell short.
int write_terminal_text(FILE *out, const char *text, size_t length);

// Writes the safe form of `text` into `buffer` (`size` bytes, terminated,
// cut at a whole character or escape when it does not fit). Returns the
// length of the whole safe form, which may exceed what was written.
size_t format_terminal_text(char *buffer, size_t size, const char *text, size_t length);

// How many characters the safe form of `text` shows: the columns it takes,
// for characters one column wide.
size_t terminal_text_columns(const char *text, size_t length);

// Writes a message to `out` as fprintf would, with every text given for a
// %s written in the safe form; the format itself is written as it is. Takes
// %s, %d, %lld and %%, nothing else. Returns 1, or 0 when a write fell
// short.
int print_terminal(FILE *out, const char *format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

#endif
