// SPDX-License-Identifier: GPL-3.0-or-later
/* replay_writes LOG FROM TO: does again what an strace log of a run shows it doing to the files
 * under FROM (creating, writing the same number of bytes at the same offsets, truncating, syncing,
 * renaming, removing), under TO, and prints how long that took. The physical floor of a run's
 * writes: the same files and syncs without any of the program's own work.
 *
 * The log comes from
 *   strace -f -qq -e signal=none -s 0 -o LOG \
 *     -e
 * trace=openat,write,pwrite64,fsync,fdatasync,ftruncate,close,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat
 * \ PROGRAM ... TO should be empty (or hold what FROM held before the run). */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum kind
{
    MKDIR,
    OPEN,
    WRITE,
    PWRITE,
    FSYNC,
    FDATASYNC,
    FTRUNCATE,
    CLOSE,
    RENAME,
    UNLINK
};

struct op
{
    enum kind kind;
    char *path, *path2;
    int fd, flags;
    long long size, offset;
};

static struct op* ops;
static size_t count, capacity;
static const char *from, *to;
static size_t fromLength;

/* The quoted path starting at p (after its opening quote), mapped under TO; NULL when outside
 * FROM. */
static char* mapped(const char* p, const char** end)
{
    const char* q = strchr(p, '"');
    if (!q)
        return NULL;
    *end = q + 1;
    size_t n = (size_t)(q - p);
    if (n < fromLength || strncmp(p, from, fromLength) != 0 ||
        (n > fromLength && p[fromLength] != '/'))
        return NULL;
    size_t tl = strlen(to);
    char* out = malloc(tl + n - fromLength + 1);
    memcpy(out, to, tl);
    memcpy(out + tl, p + fromLength, n - fromLength);
    out[tl + n - fromLength] = 0;
    return out;
}

static int flagsOf(const char* s)
{
    int f = 0;
    if (strstr(s, "O_WRONLY"))
        f |= O_WRONLY;
    if (strstr(s, "O_RDWR"))
        f |= O_RDWR;
    if (strstr(s, "O_CREAT"))
        f |= O_CREAT;
    if (strstr(s, "O_TRUNC"))
        f |= O_TRUNC;
    if (strstr(s, "O_EXCL"))
        f |= O_EXCL;
    if (strstr(s, "O_DIRECTORY"))
        f |= O_DIRECTORY;
    if (strstr(s, "O_APPEND"))
        f |= O_APPEND;
    return f;
}

static void add(struct op o)
{
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1024;
        ops = realloc(ops, capacity * sizeof *ops);
    }
    ops[count++] = o;
}

/* The call's return value (strace pads before " = "). */
static long long result(const char* line)
{
    const char* close = strrchr(line, ')');
    const char* eq = close ? strstr(close, " = ") : NULL;
    return eq ? atoll(eq + 3) : -1;
}

static void parse(char* line)
{
    char* call = strchr(line, ' ');
    if (!call)
        return;
    while (*call == ' ')
        ++call;
    if (strstr(call, "unfinished") || strstr(call, "resumed"))
        return;
    const long long r = result(call);
    if (r < 0)
        return;
    struct op o = {0};
    const char* end = NULL;
    if (!strncmp(call, "mkdir(\"", 7)) {
        if (!(o.path = mapped(call + 7, &end)))
            return;
        o.kind = MKDIR;
    } else if (!strncmp(call, "openat(AT_FDCWD, \"", 18)) {
        if (!(o.path = mapped(call + 18, &end)))
            return;
        o.kind = OPEN;
        o.flags = flagsOf(end);
        o.fd = (int)r;
    } else if (!strncmp(call, "write(", 6) || !strncmp(call, "pwrite64(", 9)) {
        const int positional = call[0] == 'p';
        o.kind = positional ? PWRITE : WRITE;
        o.fd = atoi(call + (positional ? 9 : 6));
        const char* dots = strstr(call, "\"...");
        const char* comma = dots ? strchr(dots, ',') : NULL;
        if (!comma)
            return;
        o.size = r;
        if (positional) {
            const char* second = strchr(comma + 1, ',');
            if (!second)
                return;
            o.offset = atoll(second + 1);
        }
    } else if (!strncmp(call, "fsync(", 6)) {
        o.kind = FSYNC;
        o.fd = atoi(call + 6);
    } else if (!strncmp(call, "fdatasync(", 10)) {
        o.kind = FDATASYNC;
        o.fd = atoi(call + 10);
    } else if (!strncmp(call, "ftruncate(", 10)) {
        o.kind = FTRUNCATE;
        o.fd = atoi(call + 10);
        const char* comma = strchr(call, ',');
        o.size = comma ? atoll(comma + 1) : 0;
    } else if (!strncmp(call, "close(", 6)) {
        o.kind = CLOSE;
        o.fd = atoi(call + 6);
    } else if (!strncmp(call, "rename(\"", 8) || !strncmp(call, "renameat2(AT_FDCWD, \"", 21) ||
               !strncmp(call, "renameat(AT_FDCWD, \"", 20)) {
        const char* p = strchr(call, '"') + 1;
        if (!(o.path = mapped(p, &end)))
            return;
        const char* q = strchr(end, '"');
        if (!q || !(o.path2 = mapped(q + 1, &end)))
            return;
        o.kind = RENAME;
    } else if (!strncmp(call, "unlink(\"", 8) || !strncmp(call, "unlinkat(AT_FDCWD, \"", 20)) {
        const char* p = strchr(call, '"') + 1;
        if (!(o.path = mapped(p, &end)))
            return;
        o.kind = UNLINK;
    } else {
        return;
    }
    add(o);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: replay_writes LOG FROM TO\n");
        return 2;
    }
    from = argv[2];
    to = argv[3];
    fromLength = strlen(from);
    FILE* log = fopen(argv[1], "r");
    if (!log) {
        perror(argv[1]);
        return 1;
    }
    char* line = NULL;
    size_t n = 0;
    while (getline(&line, &n, log) > 0)
        parse(line);
    fclose(log);

    /* Only descriptors opened under FROM are replayed; the map holds their new numbers. */
    static int fds[1 << 16];
    for (size_t i = 0; i < sizeof fds / sizeof *fds; ++i)
        fds[i] = -1;
    static char zeros[1 << 20];
    char* buffer = zeros;
    size_t bufferSize = sizeof zeros;
    struct timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    size_t done = 0, bytes = 0, syncs = 0;
    for (size_t i = 0; i < count; ++i) {
        struct op* o = &ops[i];
        int* fd = o->fd >= 0 && o->fd < (1 << 16) ? &fds[o->fd] : NULL;
        switch (o->kind) {
        case MKDIR:
            mkdir(o->path, 0777);
            break;
        case OPEN:
            if (fd)
                *fd = open(o->path, o->flags | O_CLOEXEC, 0644);
            break;
        case WRITE:
        case PWRITE:
            if (!fd || *fd < 0)
                continue;
            if ((size_t)o->size > bufferSize) {
                bufferSize = (size_t)o->size;
                buffer = calloc(1, bufferSize);
            }
            if (o->kind == WRITE ? write(*fd, buffer, (size_t)o->size) < 0
                                 : pwrite(*fd, buffer, (size_t)o->size, o->offset) < 0)
                perror("write");
            bytes += (size_t)o->size;
            break;
        case FSYNC:
        case FDATASYNC:
            if (!fd || *fd < 0)
                continue;
            (o->kind == FSYNC ? fsync : fdatasync)(*fd);
            ++syncs;
            break;
        case FTRUNCATE:
            if (!fd || *fd < 0)
                continue;
            if (ftruncate(*fd, o->size) < 0)
                perror("ftruncate");
            break;
        case CLOSE:
            if (!fd || *fd < 0)
                continue;
            close(*fd);
            *fd = -1;
            break;
        case RENAME:
            rename(o->path, o->path2);
            break;
        case UNLINK:
            unlink(o->path);
            break;
        }
        ++done;
    }
    clock_gettime(CLOCK_MONOTONIC, &t1);
    const double ms =
        (double)(t1.tv_sec - t0.tv_sec) * 1e3 + (double)(t1.tv_nsec - t0.tv_nsec) / 1e6;
    printf("%.2f ms (%zu calls, %zu bytes written, %zu syncs)\n", ms, done, bytes, syncs);
    return 0;
}
