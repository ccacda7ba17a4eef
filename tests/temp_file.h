// Temporary files for tests that read through the real file layer.
#ifndef SKEILO_TEST_TEMP_FILE_H
#define SKEILO_TEST_TEMP_FILE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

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

#endif
