#include "text_stream.h"

void text_stream_attach(TextStream *stream, ByteSource source) {
    stream->source = source;
    stream->next = 0;
    stream->end = 0;
    stream->held_cr = 0;
    stream->source_done = 0;
    stream->at_end = 0;
    stream->failed = 0;
}

int text_stream_open(TextStream *stream, const char *name) {
    ByteSource source;
    if (!byte_source_open(&source, name)) {
        return 0;
    }
    text_stream_attach(stream, source);
    return 1;
}

void text_stream_close(TextStream *stream) {
    byte_source_close(&stream->source);
}

// Turns every CR LF pair in buffer[0, length) into one LF, in place, and
// returns the new length.
static int32_t join_crlf_pairs(unsigned char *buffer, int32_t length) {
    int32_t in = 0;
    while (in < length && buffer[in] != '\r') {
        in++;
    }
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
            stream->next = 0;
            stream->end = 1;
            return 1;
        }
        int32_t carry = stream->held_cr ? 1 : 0;
        if (carry) {
            stream->buffer[0] = '\r';
        }
        int32_t got = byte_source_read(&stream->source, stream->buffer + carry,
                                       TEXT_STREAM_BUFFER_SIZE - carry);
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
        stream->next = 0;
        stream->end = length;
        if (length > 0) {
            return 1;
        }
    }
}

int text_stream_read_line(TextStream *stream, char *line, int32_t limit) {
    if (limit <= 0) {
        return 0;
    }
    int32_t room = limit - 1;
    int32_t copied = 0;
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
        int32_t i = 0;
        int newline = 0;
        while (i < take) {
            unsigned char c = from[i++];
            line[copied++] = (char)c;
            if (c == '\n') {
                newline = 1;
                break;
            }
        }
        stream->next += i;
        if (newline) {
            break;
        }
    }
    if (copied == 0 && room > 0) {
        return 0; // nothing read: the caller's buffer is left as it was
    }
    line[copied] = '\0';
    return 1;
}

int text_stream_at_end(const TextStream *stream) {
    return stream->at_end;
}
