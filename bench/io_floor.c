/* The least a whole run can cost on this machine: one read of every file of download/
 * and one write per file of upload/, of the same size, into a scratch folder. No
 * parsing, no page text, no sync: what is left is the system calls and the copies.
 *
 *   io_floor WORKING_FOLDER SCRATCH_FOLDER
 *
 * Prints the milliseconds taken, the files read and the files written. */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static char *buffer;
static size_t capacity;

static void grow(size_t size)
{
    if (size <= capacity)
        return;
    free(buffer);
    capacity = size;
    buffer = calloc(1, capacity);
    if (!buffer) {
        fprintf(stderr, "io_floor: out of memory\n");
        exit(2);
    }
}

/* Calls each for every plain file of folder, with its path and size. */
static long forEachFile(const char *folder, int (*each)(const char *path, const char *name, off_t size))
{
    DIR *dir = opendir(folder);
    if (!dir) {
        perror(folder);
        exit(2);
    }
    long count = 0;
    char path[4096];
    struct dirent *entry;
    while ((entry = readdir(dir))) {
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        struct stat st;
        if (entry->d_name[0] == '.' || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (each(path, entry->d_name, st.st_size) != 0) {
            perror(path);
            exit(2);
        }
        ++count;
    }
    closedir(dir);
    return count;
}

static int readOne(const char *path, const char *name, off_t size)
{
    (void)name;
    grow((size_t)size + 1);
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    ssize_t got = read(fd, buffer, (size_t)size + 1);
    close(fd);
    return got < 0 ? -1 : 0;
}

static const char *scratch;

static int writeOne(const char *path, const char *name, off_t size)
{
    (void)path;
    char target[4096];
    snprintf(target, sizeof target, "%s/%s", scratch, name);
    grow((size_t)size);
    int fd = open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return -1;
    ssize_t put = write(fd, buffer, (size_t)size);
    return close(fd) != 0 || put != (ssize_t)size ? -1 : 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: io_floor WORKING_FOLDER SCRATCH_FOLDER\n");
        return 2;
    }
    scratch = argv[2];
    mkdir(scratch, 0755);
    char download[4096], upload[4096];
    snprintf(download, sizeof download, "%s/download", argv[1]);
    snprintf(upload, sizeof upload, "%s/upload", argv[1]);
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    long reads = forEachFile(download, readOne);
    long writes = forEachFile(upload, writeOne);
    clock_gettime(CLOCK_MONOTONIC, &t1);
    printf("%.3f %ld %ld\n", (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6, reads, writes);
    return 0;
}
