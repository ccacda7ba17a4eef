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

#include "platform/byte_source.h"

enum {
    TEXT_STREAM_BUFFER_SIZE = 16384,
    // What text_stream_read_line_view promises to be readable from a view.
    TEXT_STREAM_VIEW_SPAN = 320,
};

struct TextStream {
    ByteSource source;
    const unsigned char *memory; // bytes read in place of the source, or null
    int64_t memory_left;         // how many of them are still unread
    int64_t base;                // translated bytes delivered before buffer[0]
    int32_t next;                // first unread byte in buffer
    int32_t end;                 // one past the last translated byte in buffer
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

// Starts a stream over `size` bytes in memory, which reads exactly as a file
// holding those bytes would. The bytes must stay unchanged while it is read;
// closing such a stream does nothing.
void text_stream_attach_memory(TextStream *stream, const unsigned char *bytes, int64_t size);

void text_stream_close(TextStream *stream);

// Reads one line (see above) into `line`, which holds `limit` bytes.
// Returns 1 when at least one byte was read, 0 when the read failed.
int text_stream_read_line(TextStream *stream, char *line, int32_t limit);

// Reads lines as text_stream_read_line does, one after another, until a
// line holds the byte `wanted`, a read runs into the end of the file or a
// read fails, and leaves `line` as those reads one by one would have left it.
// Returns 0 when the last read failed; otherwise 1, with *seen = 1 when the
// line holds `wanted` and 0 when it does not (the line ran into the end).
// With a limit of 1 every read succeeds with the empty text, so this reads
// once. Lines passed over are never copied, so a scan for lines that hold
// some byte costs little more than finding the line ends.
int text_stream_read_line_holding(TextStream *stream, char *line, int32_t limit,
                                  unsigned char wanted, int *seen);

// As text_stream_read_line, and also gives the line where it stands in the
// stream's buffer, so that it can be read there rather than in the copy just
// written (wide loads of fresh stores wait for them). *view is set on every
// successful read: to the line's first byte in the buffer when the line ends
// with a newline and stands whole in the buffer with TEXT_STREAM_VIEW_SPAN
// bytes or more from its start on, all readable and holding file bytes (past
// the newline they are the lines after it); to null otherwise (the line
// crosses a refill, or is cut by the limit or by the end). The view holds the
// same bytes as the copy, up to its newline, until the next read.
int text_stream_read_line_view(TextStream *stream, char *line, int32_t limit, const char **view);

// The end-of-file indication.
int text_stream_at_end(const TextStream *stream);

// How many bytes the reads so far have taken, counted after the CR LF
// joining: the line just read ends there. Kept up at each refill only, so
// it costs the reads nothing.
int64_t text_stream_position(const TextStream *stream);

#endif
