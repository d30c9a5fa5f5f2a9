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
    Descriptor(Descriptor &&other) noexcept : fd(std::exchange(other.fd, -1)) { }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            if (fd >= 0)
                ::close(fd);
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes now, for the close's own error (a full disk may show only there).
    bool close() { return ::close(std::exchange(fd, -1)) == 0; }
    // Hands the descriptor over (to a QFile, say), which then closes it.
    int release() { return std::exchange(fd, -1); }
};
