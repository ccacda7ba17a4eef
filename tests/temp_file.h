// Temporary files and folders for tests that read through the real file layer.
#ifndef SKEILO_TEST_TEMP_FILE_H
#define SKEILO_TEST_TEMP_FILE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

// A file holding `content`, removed when the object goes away.
struct TempFile {
    std::string path;

    explicit TempFile(const std::string &content) {
        char name[] = "/tmp/skeilo-test-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) {
            abort();
        }
        size_t written = 0;
        while (written < content.size()) {
            ssize_t n = write(fd, content.data() + written, content.size() - written);
            if (n <= 0) {
                abort();
            }
            written += (size_t)n;
        }
        close(fd);
        path = name;
    }
    ~TempFile() {
        unlink(path.c_str());
    }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

// A directory removed with everything in it when the object goes away.
struct TempDir {
    std::string path;

    TempDir() {
        char name[] = "/tmp/skeilo-test-XXXXXX";
        if (mkdtemp(name) == nullptr) {
            abort();
        }
        path = name;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // The path of `name` in the directory.
    std::string file(const std::string &name) const {
        return path + "/" + name;
    }

    // Writes `content` to the file `name` in the directory; returns its path.
    std::string write(const std::string &name, const std::string &content) const {
        std::string target = file(name);
        std::ofstream out(target, std::ios::binary);
        out << content;
        if (!out) {
            abort();
        }
        return target;
    }
};

#endif
