// On POSIX a file name is bytes: a UTF-8 name opens as any other.
#include "platform/utf8_open.h"

int byte_source_open_utf8(ByteSource *source, const char *name) {
    return byte_source_open(source, name);
}

int text_stream_open_utf8(TextStream *stream, const char *name) {
    return text_stream_open(stream, name);
}
