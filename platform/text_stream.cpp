#include "platform/text_stream.h"

#include "platform/byte_scan.h"

void text_stream_attach(TextStream *stream, ByteSource source) {
    stream->source = source;
    stream->memory = nullptr;
    stream->memory_left = 0;
    stream->base = 0;
    stream->next = 0;
    stream->end = 0;
    stream->held_cr = 0;
    stream->source_done = 0;
    stream->at_end = 0;
    stream->failed = 0;
    // The buffer is not cleared: every scan stays within the bytes read.
}

int text_stream_open(TextStream *stream, const char *name) {
    ByteSource source;
    if (!byte_source_open(&source, name)) {
        return 0;
    }
    text_stream_attach(stream, source);
    return 1;
}

void text_stream_attach_memory(TextStream *stream, const unsigned char *bytes, int64_t size) {
    ByteSource none;
    none.handle = -1;
    text_stream_attach(stream, none);
    // A non-null pointer is what marks a stream over memory, also with no bytes.
    static const unsigned char nothing = 0;
    stream->memory = bytes != nullptr ? bytes : &nothing;
    stream->memory_left = size > 0 ? size : 0;
}

void text_stream_close(TextStream *stream) {
    if (stream->memory == nullptr) {
        byte_source_close(&stream->source);
    }
}

// The next bytes of the stream's source, or of its memory, as
// byte_source_read gives them. Kept out of line: the line reads into which
// the refill is inlined then stay as they were without memory streams.
__attribute__((noinline)) static int32_t read_source(TextStream *stream, unsigned char *buffer,
                                                     int32_t size) {
    if (stream->memory == nullptr) {
        return byte_source_read(&stream->source, buffer, size);
    }
    int32_t got = stream->memory_left < size ? (int32_t)stream->memory_left : size;
    copy_bytes((char *)buffer, stream->memory, got);
    stream->memory += got;
    stream->memory_left -= got;
    return got;
}

// Turns every CR LF pair in buffer[0, length) into one LF, in place, and
// returns the new length.
static int32_t join_crlf_pairs(unsigned char *buffer, int32_t length) {
    int32_t in = find_byte_far(buffer, length, '\r');
    int32_t out = in;
    for (; in < length; in++) {
        if (buffer[in] == '\r' && in + 1 < length && buffer[in + 1] == '\n') {
            continue;
        }
        buffer[out++] = buffer[in];
    }
    return out;
}

// Fills the buffer with the next translated bytes. Returns 1 when there is at
// least one byte to deliver, 0 when the source has nothing more. A CR that
// ends a chunk is held back until the next chunk shows whether an LF follows
// it; at the end of the source it is delivered as it is.
static int refill(TextStream *stream) {
    for (;;) {
        if (stream->source_done) {
            if (!stream->held_cr) {
                return 0;
            }
            stream->held_cr = 0;
            stream->buffer[0] = '\r';
            stream->base += stream->end;
            stream->next = 0;
            stream->end = 1;
            return 1;
        }
        int32_t carry = stream->held_cr ? 1 : 0;
        if (carry) {
            stream->buffer[0] = '\r';
        }
        int32_t got = read_source(stream, stream->buffer + carry, TEXT_STREAM_BUFFER_SIZE - carry);
        if (got <= 0) {
            if (got < 0) {
                stream->failed = 1;
            }
            // No more reads once the source has ended or failed.
            stream->source_done = 1;
            continue;
        }
        stream->held_cr = 0;
        int32_t length = join_crlf_pairs(stream->buffer, carry + got);
        if (stream->buffer[length - 1] == '\r') {
            stream->held_cr = 1;
            length--;
        }
        stream->base += stream->end;
        stream->next = 0;
        stream->end = length;
        if (length > 0) {
            return 1;
        }
    }
}

// What a read may tell besides the line: whether the line holds a given
// byte, and where the line stands in the stream's buffer.
struct ReadNotes {
    int wanted;        // the byte to look for (0 to 255), or -1: none
    int seen;          // the line holds it
    const char *whole; // the line in the buffer, or null (see text_stream_read_line_view)
};

// The line read of every entry point. The notes are taken from the bytes
// where they stand in the stream's buffer, not from the line just written:
// a wide load of fresh stores it does not lie within waits for them.
static inline int read_line(TextStream *stream, char *line, int32_t limit, ReadNotes *notes) {
    if (limit <= 0) {
        return 0;
    }
    int32_t room = limit - 1;
    int32_t copied = 0;
    int found = 0;
    const char *whole = nullptr;
    while (copied < room) {
        if (stream->next == stream->end && !refill(stream)) {
            // Ran into the end (an error is not the end of the file).
            if (!stream->failed) {
                stream->at_end = 1;
            }
            break;
        }
        int32_t available = stream->end - stream->next;
        int32_t take = room - copied < available ? room - copied : available;
        const unsigned char *from = stream->buffer + stream->next;
        // Find the newline first, then copy up to and including it.
        int32_t i = find_byte(from, take, '\n');
        int newline = i < take;
        if (newline) {
            i++;
        }
        if (notes != nullptr) {
            if (notes->wanted >= 0 && !found) {
                found = find_byte(from, i, (unsigned char)notes->wanted) < i;
            }
            if (copied == 0 && newline && available >= TEXT_STREAM_VIEW_SPAN) {
                whole = (const char *)from;
            }
        }
        copy_bytes(line + copied, from, i);
        copied += i;
        stream->next += i;
        if (newline) {
            break;
        }
    }
    if (copied == 0 && room > 0) {
        return 0; // nothing read: the caller's buffer is left as it was
    }
    line[copied] = '\0';
    if (notes != nullptr) {
        notes->seen = found;
        notes->whole = whole;
    }
    return 1;
}

int text_stream_read_line(TextStream *stream, char *line, int32_t limit) {
    return read_line(stream, line, limit, nullptr);
}

// Puts a line that stands in the stream's buffer into the caller's line.
static void copy_line(char *line, const unsigned char *from, int32_t length) {
    copy_bytes(line, from, length);
    line[length] = '\0';
}

int text_stream_read_line_holding(TextStream *stream, char *line, int32_t limit,
                                  unsigned char wanted, int *seen) {
    if (limit <= 0) {
        return 0;
    }
    int32_t room = limit - 1;
    if (room == 0) {
        // Every read succeeds with the empty text: one read is all there is.
        return read_line(stream, line, limit, nullptr) ? (*seen = 0, 1) : 0;
    }
    // The line passed over last, still only in the stream's buffer. It is
    // copied into `line` before anything may overwrite it (a refill) and
    // before returning, so that `line` ends up as the reads one by one
    // would have left it.
    const unsigned char *passed = nullptr;
    int32_t passed_length = 0;
    for (;;) {
        int32_t available = stream->end - stream->next;
        const unsigned char *from = stream->buffer + stream->next;
        // Nearly every line holds no `wanted`, and whole stretches of the
        // buffer hold none. The reads one by one end after every newline,
        // and within a line every `room` bytes from its start (for the line
        // in progress, from here, where a read ended). Everything before the
        // last such end at or before the first `wanted` in the buffer holds
        // none, and is passed over at once with nothing copied.
        int32_t first = find_byte_far(from, available, wanted);
        int32_t line_start = find_last_byte(from, first, '\n') + 1;
        int32_t skip = line_start + (first - line_start) / room * room;
        if (skip > 0) {
            // The read that ended there took a whole piece of the line, or
            // the last piece of the line before.
            int32_t piece_start = skip - room;
            if (skip == line_start) {
                int32_t before = find_last_byte(from, line_start - 1, '\n') + 1;
                piece_start = before + (line_start - 1 - before) / room * room;
            }
            passed = from + piece_start;
            passed_length = skip - piece_start;
            stream->next += skip;
            available -= skip;
            from += skip;
        }
        // The piece here holds the first `wanted` when it ends at a newline
        // within the limit and the buffer.
        int32_t take = room < available ? room : available;
        int32_t i = find_byte(from, take, '\n');
        if (i < take) {
            stream->next += i + 1;
            copy_line(line, from, i + 1);
            *seen = 1;
            return 1;
        }
        // Cut by the limit, crossing a refill or at the end of the file: the
        // ordinary read takes the piece.
        if (passed != nullptr) {
            copy_line(line, passed, passed_length);
            passed = nullptr;
        }
        ReadNotes notes = {wanted, 0, nullptr};
        if (!read_line(stream, line, limit, &notes)) {
            return 0;
        }
        if (notes.seen || stream->at_end) {
            *seen = notes.seen;
            return 1;
        }
    }
}

int text_stream_read_line_view(TextStream *stream, char *line, int32_t limit, const char **view) {
    // The usual key line stands whole in the buffer, well before its end:
    // found and copied with no refill to watch for.
    int32_t room = limit - 1;
    int32_t available = stream->end - stream->next;
    if (room > 0 && room <= available && available >= TEXT_STREAM_VIEW_SPAN) {
        const unsigned char *from = stream->buffer + stream->next;
        int32_t i = find_byte(from, room, '\n');
        if (i < room) {
            copy_line(line, from, i + 1);
            stream->next += i + 1;
            *view = (const char *)from;
            return 1;
        }
    }
    ReadNotes notes = {-1, 0, nullptr};
    if (!read_line(stream, line, limit, &notes)) {
        return 0;
    }
    *view = notes.whole;
    return 1;
}

int text_stream_at_end(const TextStream *stream) {
    return stream->at_end;
}

int64_t text_stream_position(const TextStream *stream) {
    return stream->base + stream->next;
}
