#pragma once
// A file descriptor closed when it goes out of scope, whichever way the code leaves.
#include <unistd.h>
#include <utility>

struct Descriptor {
    int fd = -1;

    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) { }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes now, for the close's own error (a full disk may show only there).
    bool close() { return ::close(std::exchange(fd, -1)) == 0; }
};
