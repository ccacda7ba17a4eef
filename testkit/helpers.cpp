/*
 * Implements the test helpers on POSIX calls: temporary files and folders made by mkstemp and
 * mkdtemp and removed by their destructors, whole-file reading, shell runs through system with
 * their output gathered in a temporary folder, bitwise comparison of doubles, byte buffers that
 * end at a guard page made with mmap and mprotect, and capturing or dropping output. A setup step
 * that a test cannot go on without aborts the process instead of returning an error.
 */
#include "testkit/helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// Writes all of `content` to `fd`; a test cannot go on without its file.
void write_all(int fd, const std::string &content) {
    size_t written = 0;
    while (written < content.size()) {
        // write may write fewer bytes than asked, so the loop resumes from where it stopped; a
        // result of 0 aborts too, so the loop cannot spin forever.
        ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            abort();
        }
        written += (size_t)n;
    }
}

} // namespace

TempFile::TempFile(const std::string &content) {
    char name[] = "/tmp/skeilo-test-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        abort();
    }
    write_all(fd, content);
    close(fd);
    // mkstemp replaced the X's in `name` with the unique part, so the path is taken only after the
    // call.
    path = name;
}

TempFile::~TempFile() {
    unlink(path.c_str());
}

TempDir::TempDir() {
    char name[] = "/tmp/skeilo-test-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        abort();
    }
    path = name;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload does not throw, which keeps a failed removal from escaping the
    // destructor.
    std::filesystem::remove_all(path, ignored);
}

std::string TempDir::file(const std::string &name) const {
    return path + "/" + name;
}

std::string TempDir::write(const std::string &name, const std::string &content) const {
    std::string target = file(name);
    FILE *out = fopen(target.c_str(), "wb");
    if (out == nullptr) {
        abort();
    }
    write_all(fileno(out), content);
    fclose(out);
    return target;
}

const char *line_ends_name(LineEnds ends) {
    return ends == LINE_ENDS_CRLF ? "CR LF" : ends == LINE_ENDS_CR ? "CR" : "LF";
}

std::string with_line_ends(const std::string &text, LineEnds ends) {
    if (ends == LINE_ENDS_LF) {
        return text;
    }
    std::string out;
    // The reserve is an estimate of one added CR per 16 characters; a longer result only grows the
    // string.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        // Example: "a\nb" becomes "a\rb" for CR and "a\r\nb" for CR LF; an LF is kept only for CR
        // LF.
        if (c != '\n' || ends == LINE_ENDS_CRLF) {
            out += c;
        }
    }
    return out;
}

std::string read_file(const std::string &path) {
    std::string text;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return text;
    }
    char buffer[65536];
    size_t got;
    // Reading stops at the first fread that returns 0, at the end of the file or on an error; on
    // an error, the text read so far is returned.
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
        text.append(buffer, got);
    }
    fclose(in);
    return text;
}

std::string shell_quote(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        // Each quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

ProgramRun run_program(const std::string &command) {
    TempDir dir;
    std::string out = dir.file("out");
    std::string err = dir.file("err");
    std::string line =
        "( " + command + " ) >" + shell_quote(out) + " 2>" + shell_quote(err) + " </dev/null";
    int raw = system(line.c_str());
    ProgramRun run;
    // The status is -1 when system itself fails or when the child ended without exiting, for
    // example on a signal.
    run.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

uint64_t double_bits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool same_double(double a, double b) {
    // a != a holds only for NaN, so any two NaNs match whatever their sign or payload.
    return double_bits(a) == double_bits(b) || (a != a && b != b);
}

GuardedBytes::GuardedBytes(size_t wanted) {
    size_t page = (size_t)sysconf(_SC_PAGESIZE);
    size_t pages = (wanted + page - 1) / page;
    // Example with 4096-byte pages: 100 bytes need 1 page, so 8192 bytes are mapped, the second
    // page becomes the guard, and bytes start at base + 3996; 0 bytes map only the guard page.
    map_size_ = (pages + 1) * page;
    void *map =
        mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
        return;
    }
    char *base = static_cast<char *>(map);
    if (mprotect(base + pages * page, page, PROT_NONE) != 0) {
        munmap(map, map_size_);
        return;
    }
    map_ = map;
    bytes = base + pages * page - wanted;
    size = wanted;
}

GuardedBytes::~GuardedBytes() {
    if (map_ != nullptr) {
        munmap(map_, map_size_);
    }
}

std::vector<std::string> folder_entries(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

int run_with_output_dropped(const std::function<int()> &run) {
    fflush(stdout);
    fflush(stderr);
    // Both streams are flushed before the redirection, so output that is already buffered goes to
    // the real descriptors and not to /dev/null.
    int saved_out = dup(1), saved_err = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    int status = run();
    // Flushing again before the restore sends what `run` buffered to /dev/null instead of leaving
    // it for the restored output.
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    close(null);
    return status;
}

std::string written_by(const std::function<void(FILE *)> &write) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == nullptr) {
        return "";
    }
    write(out);
    fclose(out);
    // The buffer from open_memstream is valid only after fclose and is owned by the caller, so it
    // is copied and then freed.
    std::string copy(text, size);
    free(text);
    return copy;
}
