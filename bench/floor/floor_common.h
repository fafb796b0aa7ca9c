/* What every floor program shares: reading a file whole, and replacing files
 * with the durability quillmark gives them (a temporary beside the target,
 * one syncfs per file system, the renames in order, one fsync per folder).
 * Nothing else, so that a floor's time is the least the job can cost. */
#ifndef FLOOR_COMMON_H
#define FLOOR_COMMON_H

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static inline void die(const char* what, const char* path) {
    fprintf(stderr, "%s: %s: %s\n", what, path, strerror(errno));
    exit(1);
}

static inline void* must(void* p) {
    if (p == NULL) {
        die("out of memory", "");
    }
    return p;
}

static inline char* read_whole(const char* path, size_t* size, mode_t* mode) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        die("open", path);
    }
    char* data = must(malloc((size_t)st.st_size + 1));
    size_t got = 0;
    for (ssize_t n; got < (size_t)st.st_size; got += (size_t)n) {
        n = read(fd, data + got, (size_t)st.st_size - got);
        if (n < 0) {
            die("read", path);
        }
        if (n == 0) {
            break;
        }
    }
    close(fd);
    *size = got;
    *mode = st.st_mode & 07777;
    return data;
}

/* A new temporary beside target holding data, with the given mode. */
static inline char* write_temporary(const char* target, const char* data, size_t size,
                                    mode_t mode) {
    char* temporary = NULL;
    if (asprintf(&temporary, "%s.floor-%d.tmp", target, (int)getpid()) < 0) {
        die("out of memory", target);
    }
    int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || fchmod(fd, mode) != 0) {
        die("create", temporary);
    }
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0) {
            die("write", temporary);
        }
        done += (size_t)n;
    }
    if (close(fd) != 0) {
        die("close", temporary);
    }
    return temporary;
}

static inline char* folder_of(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == NULL ? strdup(".")
                         : must(strndup(path, slash == path ? 1 : (size_t)(slash - path)));
}

/* Folders or devices met so far: a handful, the last one almost always. */
struct seen {
    char** folders;
    dev_t* devices;
    size_t count;
};

static inline int met(struct seen* s, const char* folder, dev_t device, int by_device) {
    for (size_t i = s->count; i-- > 0;) {
        if (by_device ? s->devices[i] == device : strcmp(s->folders[i], folder) == 0) {
            return 1;
        }
    }
    s->folders = must(realloc(s->folders, (s->count + 1) * sizeof *s->folders));
    s->devices = must(realloc(s->devices, (s->count + 1) * sizeof *s->devices));
    s->folders[s->count] = strdup(folder);
    s->devices[s->count++] = device;
    return 0;
}

static inline void sync_folder(const char* folder, int whole_file_system) {
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || (whole_file_system ? syncfs(fd) : fsync(fd)) != 0) {
        die(whole_file_system ? "syncfs" : "fsync", folder);
    }
    close(fd);
}

/* The temporaries made durable, renamed over their targets in order, and
 * the renames made durable. */
static inline void commit(char** targets, char** temporaries, size_t count) {
    char** folders = must(calloc(count + 1, sizeof(char*)));
    struct seen devices = {0}, synced = {0};
    for (size_t i = 0; i < count; ++i) {
        folders[i] = folder_of(targets[i]);
        struct stat st;
        if (i > 0 && strcmp(folders[i], folders[i - 1]) == 0) {
            continue;
        }
        if (stat(folders[i], &st) != 0) {
            die("stat", folders[i]);
        }
        if (!met(&devices, folders[i], st.st_dev, 1)) {
            sync_folder(folders[i], 1);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if (rename(temporaries[i], targets[i]) != 0) {
            die("rename", temporaries[i]);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        if ((i == 0 || strcmp(folders[i], folders[i - 1]) != 0) &&
            !met(&synced, folders[i], 0, 0)) {
            sync_folder(folders[i], 0);
        }
    }
}

/* The files named after the options, else one a line on stdin. */
static inline char** file_arguments(int argc, char** argv, int first, size_t* count) {
    if (first < argc) {
        *count = (size_t)(argc - first);
        return argv + first;
    }
    char** files = NULL;
    size_t n = 0;
    char* line = NULL;
    size_t room = 0;
    for (ssize_t len; (len = getline(&line, &room, stdin)) > 0;) {
        if (line[len - 1] == '\n') {
            line[len - 1] = '\0';
        }
        files = must(realloc(files, (n + 1) * sizeof *files));
        files[n++] = strdup(line);
    }
    *count = n;
    return files;
}

/* Each file's new bytes from its old ones; *out_size set, the result freed by the caller. */
typedef char* (*transform_fn)(const char* in, size_t size, size_t* out_size);

struct pool {
    char** files;
    char** temporaries;
    size_t count;
    size_t next;
    pthread_mutex_t lock;
    transform_fn transform;
};

static inline void* worker(void* arg) {
    struct pool* p = arg;
    for (;;) {
        pthread_mutex_lock(&p->lock);
        size_t i = p->next++;
        pthread_mutex_unlock(&p->lock);
        if (i >= p->count) {
            return NULL;
        }
        size_t size = 0, out_size = 0;
        mode_t mode = 0;
        char* in = read_whole(p->files[i], &size, &mode);
        char* out = p->transform(in, size, &out_size);
        p->temporaries[i] = write_temporary(p->files[i], out, out_size, mode);
        free(out);
        free(in);
    }
}

/* Every file read, transformed and written to its temporary on jobs threads,
 * then all committed at once. */
static inline void rewrite_files(char** files, size_t count, int jobs, transform_fn transform) {
    struct pool p = {
        files,    must(calloc(count + 1, sizeof(char*))), count, 0, PTHREAD_MUTEX_INITIALIZER,
        transform};
    pthread_t threads[64];
    jobs = jobs < 1 ? 1 : jobs > 64 ? 64 : jobs;
    for (int t = 0; t < jobs; ++t) {
        pthread_create(&threads[t], NULL, worker, &p);
    }
    for (int t = 0; t < jobs; ++t) {
        pthread_join(threads[t], NULL);
    }
    commit(files, p.temporaries, count);
}

#endif
