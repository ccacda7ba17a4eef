// Line reading over a ByteSource, with the read semantics of the C library's
// fgets/feof on a stream opened in Windows text mode:
//
//  - a read with limit n takes at most n - 1 bytes, stops after a newline
//    (which it keeps) and terminates the text;
//  - a read that finds no byte fails and leaves the caller's buffer alone;
//  - the end-of-file indication is set only by a read that ran into the end;
//  - every CR LF pair reads as one LF; nothing else is translated.
//
// Bytes are copied as they are, NUL included. Every build (native tools,
// tests and both Windows modules) reads files through this code, so they all
// see the same lines.
#ifndef SKEILO_TEXT_STREAM_H
#define SKEILO_TEXT_STREAM_H

#include <stdint.h>

#include "byte_source.h"

enum { TEXT_STREAM_BUFFER_SIZE = 16384 };

struct TextStream {
    ByteSource source;
    int32_t next;    // first unread byte in buffer
    int32_t end;     // one past the last translated byte in buffer
    int held_cr;     // a CR from the end of the last chunk, not yet known to pair with LF
    int source_done; // the source reported its end or an error: no more reads
    int at_end;      // end-of-file indication
    int failed;      // a read error was seen
    unsigned char buffer[TEXT_STREAM_BUFFER_SIZE];
};

// Opens `name` read-only. Returns 1, or 0 when the file cannot be opened.
int text_stream_open(TextStream *stream, const char *name);

// Starts a stream over an already opened source (tests, fuzzing).
void text_stream_attach(TextStream *stream, ByteSource source);

void text_stream_close(TextStream *stream);

// Reads one line (see above) into `line`, which holds `limit` bytes.
// Returns 1 when at least one byte was read, 0 when the read failed.
int text_stream_read_line(TextStream *stream, char *line, int32_t limit);

// The end-of-file indication.
int text_stream_at_end(const TextStream *stream);

#endif
