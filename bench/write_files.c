// SPDX-License-Identifier: GPL-3.0-or-later
/* write_files LIST TO: creates, in the empty folder TO, every file LIST names, each with as many
 * bytes as LIST gives, one after the other in one thread: open, write, close. The floor of an
 * export that writes one file per security: the same files and sizes without reading, printing
 * or naming anything.
 *
 * LIST holds one file a line, its size, a tab, its name, as
 *   find DIR -maxdepth 1 -type f -printf '%s\t%f\n'
 * prints it for an export made before. Without arguments it only starts and ends, to time the
 * start of a C program. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 1)
        return 0;
    if (argc != 3) {
        fprintf(stderr, "usage: write_files LIST TO\n");
        return 2;
    }
    FILE* list = fopen(argv[1], "r");
    if (!list) {
        fprintf(stderr, "write_files: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    int to = open(argv[2], O_RDONLY | O_DIRECTORY);
    if (to < 0) {
        fprintf(stderr, "write_files: %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    /* The bytes themselves do not matter to the file system: one buffer of text serves all. */
    size_t room = 1 << 20;
    char* bytes = malloc(room);
    if (!bytes)
        return 1;
    memset(bytes, '1', room);
    char line[4096];
    while (fgets(line, sizeof line, list)) {
        char* tab = strchr(line, '\t');
        if (!tab)
            continue;
        *tab = '\0';
        char* name = tab + 1;
        name[strcspn(name, "\n")] = '\0';
        size_t size = strtoull(line, NULL, 10);
        if (size > room) {
            free(bytes);
            room = size;
            bytes = malloc(room);
            if (!bytes)
                return 1;
            memset(bytes, '1', room);
        }
        int fd = openat(to, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            fprintf(stderr, "write_files: %s: %s\n", name, strerror(errno));
            return 1;
        }
        for (size_t done = 0; done < size;) {
            ssize_t n = write(fd, bytes + done, size - done);
            if (n < 0) {
                fprintf(stderr, "write_files: %s: %s\n", name, strerror(errno));
                return 1;
            }
            done += (size_t)n;
        }
        if (close(fd) != 0) {
            fprintf(stderr, "write_files: %s: %s\n", name, strerror(errno));
            return 1;
        }
    }
    fclose(list);
    free(bytes);
    return 0;
}
