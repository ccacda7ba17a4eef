// Opening a file by its name in UTF-8, for programs that get their names in
// Unicode (the preview tool, whose arguments arrive in UTF-16 on Windows).
// The plug-in modules do not use it: they open a chosen name's bytes as the
// code page reads them first (byte_source.h).
//
// On Windows the name is opened exactly as written, through the wide file
// API, past the classic path limit in the extended-length form; devices and
// everything that is not a disk file are refused, as byte_source_open
// refuses them. On POSIX a name is bytes, and this is byte_source_open.
#ifndef SKEILO_UTF8_OPEN_H
#define SKEILO_UTF8_OPEN_H

#include "platform/byte_source.h"
#include "platform/text_stream.h"

// Opens the file named `name` (UTF-8) for reading. Returns 1, or 0 when it
// cannot be opened (the system's last error says why).
int byte_source_open_utf8(ByteSource *source, const char *name);

// As text_stream_open, for a name in UTF-8.
int text_stream_open_utf8(TextStream *stream, const char *name);

#endif
