/*
 * Turns byte positions of a UTF-8 text stream into line numbers by reading the same file forward,
 * in pieces of at most PIECE_LIMIT bytes that each end at a newline or at the limit. Each read
 * records where its piece ends, which line it belongs to and where that line began, so
 * line_number_at, line_start_position and line_ends_at all describe the piece read last; positions
 * must be asked for in increasing order.
 */
#include "account/line_counter.h"

#include "platform/utf8_open.h"

int line_counter_open(LineCounter *counter, const char *name) {
    if (!text_stream_open_utf8(&counter->stream, name)) {
        return 0;
    }
    counter->piece_end = 0;
    counter->piece_line = 0;
    counter->line_start = 0;
    counter->next_line = 1;
    counter->at_line_start = 1;
    counter->done = 0;
    return 1;
}

void line_counter_close(LineCounter *counter) {
    text_stream_close(&counter->stream);
}

// Reads the next piece of the file. Returns 0 at its end.
static int read_piece(LineCounter *counter) {
    if (counter->done) {
        return 0;
    }
    int64_t start = text_stream_position(&counter->stream);
    if (!text_stream_read_line(&counter->stream, counter->piece, PIECE_LIMIT)) {
        counter->done = 1;
        return 0;
    }
    int64_t end = text_stream_position(&counter->stream);
    counter->piece_end = end;
    counter->piece_line = counter->next_line;
    if (counter->at_line_start) {
        counter->line_start = start;
    }
    // The piece's bytes are all in the buffer, NULs included: its length is
    // what the stream took, and a whole line ends with its newline.
    size_t length = (size_t)(end - start);
    if (counter->at_line_start && counter->next_line <= HEAD_LINES) {
        counter->head[counter->next_line - 1].assign(counter->piece, length);
    }
    // A piece that ends without a newline is either the front part of a long line or the file's
    // last line, so the next piece keeps the same line number and line start.
    counter->at_line_start = counter->piece[length - 1] == '\n';
    if (counter->at_line_start) {
        counter->next_line++;
    }
    return 1;
}

int64_t line_number_at(LineCounter *counter, int64_t position) {
    while (counter->piece_end < position && read_piece(counter)) {
    }
    return counter->piece_line;
}

int64_t line_start_position(const LineCounter *counter) {
    return counter->line_start;
}

int line_ends_at(const LineCounter *counter, int64_t position) {
    return counter->piece_end == position &&
           (counter->at_line_start || text_stream_at_end(&counter->stream));
}

int64_t line_counter_total(LineCounter *counter) {
    while (read_piece(counter)) {
    }
    // Counts the lines ended by a newline, plus one for a last line without one: "a\nb" counts 1 +
    // 1 = 2, "a\nb\n" counts 2, and an empty file counts 0.
    return counter->next_line - 1 + (counter->at_line_start ? 0 : 1);
}
