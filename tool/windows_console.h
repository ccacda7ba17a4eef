// The preview tool's text on Windows. The tool works on UTF-8 throughout:
// its arguments arrive in UTF-16 and are turned into UTF-8 before anything
// reads them, and what it writes to stdout and stderr is UTF-8, which a
// console is given as the characters it stands for (WriteConsoleW), so that
// a name shows as it was typed whatever the console's code page. Output to a
// file or a pipe stays the UTF-8 bytes.
#ifndef SKEILO_WINDOWS_CONSOLE_H
#define SKEILO_WINDOWS_CONSOLE_H

#include <stdint.h>
#include <wchar.h>

// The arguments `argv` (`argc` of them, UTF-16) in UTF-8, in one heap block
// with the pointers first and a null after the last; null when memory is
// short. Released with heap_free.
char **arguments_in_utf8(int argc, wchar_t **argv);

struct ConsoleRelay {
    int relayed[3];  // whether descriptor 1 and 2 go through the relay
    int console;     // a descriptor of the console, or -1 when nothing is relayed
    int pipe;        // the end of the pipe the relay reads
    intptr_t thread; // the thread that writes what it reads to the console
};

// Sends descriptors 1 and 2, each when it is a console, through a pipe to a
// thread that writes the text to the console with WriteConsoleW. Returns 1,
// or 0 when that could not be set up (nothing is changed then).
int console_relay_start(ConsoleRelay *relay);

// Flushes stdout and stderr, gives the descriptors back and waits until the
// console has been given everything written.
void console_relay_finish(ConsoleRelay *relay);

#endif
