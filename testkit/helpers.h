// Small helpers of the tests and the fuzz targets: files and folders that
// clean up after themselves, reading a file, running a program, the bits of
// a double, and bytes that end right before a page no access is allowed to.
#ifndef SKEILO_TESTKIT_HELPERS_H
#define SKEILO_TESTKIT_HELPERS_H

#include <stddef.h>
#include <stdint.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

// A file holding `content`, removed when the object goes away.
struct TempFile {
    std::string path;

    explicit TempFile(const std::string &content);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

// A folder removed with everything in it when the object goes away.
struct TempDir {
    std::string path;

    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // The path of `name` in the folder.
    std::string file(const std::string &name) const;
    // Writes `content` to the file `name` in the folder; returns its path.
    std::string write(const std::string &name, const std::string &content) const;
};

// The line ends a test runs a text fixture with: as written (LF), and as
// Windows saves text (CR LF).
// Scenes also come with a CR alone, which the host takes for a line end too
// (the command's reader of motion files does not).
enum LineEnds { LINE_ENDS_LF, LINE_ENDS_CRLF, LINE_ENDS_CR };
const LineEnds BOTH_LINE_ENDS[] = {LINE_ENDS_LF, LINE_ENDS_CRLF};
const LineEnds SCENE_LINE_ENDS[] = {LINE_ENDS_LF, LINE_ENDS_CRLF, LINE_ENDS_CR};

// "LF", "CR LF" or "CR", for a test's trace.
const char *line_ends_name(LineEnds ends);

// `text`, written with LF line ends, with the line ends `ends`: for CR LF,
// every LF gets a CR before it; for CR, every LF becomes a CR.
std::string with_line_ends(const std::string &text, LineEnds ends);

// The whole content of a file, or the empty text when it cannot be read.
std::string read_file(const std::string &path);

// The names in a folder, "." and ".." left out, sorted: what a run left.
std::vector<std::string> folder_entries(const std::string &folder);

// What `write` writes to the stream it is given, as text.
std::string written_by(const std::function<void(FILE *)> &write);

// Runs `run` in this process with stdout and stderr sent to /dev/null, and
// returns what it returns: a command's messages kept off the test's output.
int run_with_output_dropped(const std::function<int()> &run);

// `text` quoted for the shell.
std::string shell_quote(const std::string &text);

// What a program run left: its exit status (-1 when it did not exit
// normally), its standard output and its standard error.
struct ProgramRun {
    int status;
    std::string out;
    std::string err;
};

// Runs `command` through the shell with no standard input, and collects
// its standard output and error apart.
ProgramRun run_program(const std::string &command);

// The bits of a double: compares -0.0 and 0.0 as different, and prints as
// a number that shows which bits differ.
uint64_t double_bits(double value);

// The same double, bit for bit, or both NaN (of any sign or payload).
bool same_double(double a, double b);

// `size` bytes that end right before a page with no access: a read or a
// write past them crashes at once, in every build.
struct GuardedBytes {
    char *bytes = nullptr; // null when the pages could not be had
    size_t size = 0;

    explicit GuardedBytes(size_t size);
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;

  private:
    void *map_ = nullptr;
    size_t map_size_ = 0;
};

#endif
