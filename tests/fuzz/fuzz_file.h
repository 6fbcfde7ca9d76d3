// Hands fuzz input to readers that take a path: the bytes go into one
// memory file, reopened by its /proc path on every call.
#ifndef FX_TESTS_FUZZ_FILE_H
#define FX_TESTS_FUZZ_FILE_H

#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

inline std::string fuzzFile(const uint8_t* data, size_t size) {
    static int fd = -1;
    if (fd < 0) fd = memfd_create("fuzzinput", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0) abort();
    size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, (off_t)done);
        if (n <= 0) abort();
        done += (size_t)n;
    }
    return "/proc/self/fd/" + std::to_string(fd);
}

#endif
