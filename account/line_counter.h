// Line numbers for the positions the reader reports. The reader tells where
// each line it read ends as a position in its stream, which counts bytes
// after every CR LF became one LF; a second stream over the same file, read
// forward only, counts the same way and turns those positions into line
// numbers. Line numbers are what the account compares with anything else
// (a scene's items come with theirs), so CR LF and LF files read alike.
#ifndef SKEILO_LINE_COUNTER_H
#define SKEILO_LINE_COUNTER_H

#include <stdint.h>

#include <string>

#include "platform/text_stream.h"

enum {
    PIECE_LIMIT = 4096, // the counter's reads; longer lines come in pieces
    HEAD_LINES = 2,     // lines kept for the file's kind and version
};

struct LineCounter {
    TextStream stream;
    char piece[PIECE_LIMIT];
    int64_t piece_end;  // position just after the piece read last
    int64_t piece_line; // its line number
    int64_t line_start; // the position of that line's first byte
    int64_t next_line;  // the line number of the next byte
    int at_line_start;
    int done;
    std::string head[HEAD_LINES]; // the first lines' first pieces, as read
};

// Opens `name` for counting. Returns 1, or 0 when it cannot be opened.
int line_counter_open(LineCounter *counter, const char *name);

void line_counter_close(LineCounter *counter);

// The number of the line that holds the byte before `position`, where a
// read of the reader ended: the line that read took or ended in. Positions
// asked for never go back.
int64_t line_number_at(LineCounter *counter, int64_t position);

// Where the line that line_number_at named last begins.
int64_t line_start_position(const LineCounter *counter);

// Whether `position`, which line_number_at was asked for last, ends a line:
// a newline or the end of the file stands just before it.
int line_ends_at(const LineCounter *counter, int64_t position);

// Reads the rest of the file and returns how many lines it has (a last line
// without a newline counts).
int64_t line_counter_total(LineCounter *counter);

#endif
