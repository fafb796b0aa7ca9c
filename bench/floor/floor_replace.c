/* The least a literal find and replace over many files can do with
 * quillmark's durability: read each file, replace the bytes, write a
 * temporary beside it, then commit all (see floor_common.h).
 *
 *   floor_replace [-j N] [-g] FIND REPLACE [FILE...]   (no FILE: names on stdin)
 *
 * FIND and REPLACE are bytes in the files' encoding. -g: the files are GBK,
 * where a match must start on a character (a trail byte and the next lead
 * can spell FIND); UTF-8 needs no such care. */
#include "floor_common.h"

static const char* find;
static const char* replacement;
static size_t find_size, replacement_size;
static int gbk;

static char* replace_all(const char* in, size_t size, size_t* out_size) {
    size_t most = size + 1;
    if (replacement_size > find_size) {
        most += size / find_size * (replacement_size - find_size);
    }
    char* out = must(malloc(most));
    size_t copied = 0, searched = 0, boundary = 0, used = 0;
    for (const char* hit; (hit = memmem(in + searched, size - searched, find, find_size));) {
        size_t at = (size_t)(hit - in);
        if (gbk) {
            while (boundary < at) {
                boundary += (unsigned char)in[boundary] >= 0x81 ? 2 : 1;
            }
            if (boundary != at) {
                searched = boundary;
                continue;
            }
        }
        memcpy(out + used, in + copied, at - copied);
        used += at - copied;
        memcpy(out + used, replacement, replacement_size);
        used += replacement_size;
        copied = searched = boundary = at + find_size;
    }
    memcpy(out + used, in + copied, size - copied);
    *out_size = used + size - copied;
    return out;
}

int main(int argc, char** argv) {
    int jobs = 1;
    for (int opt; (opt = getopt(argc, argv, "j:g")) != -1;) {
        if (opt == 'j') {
            jobs = atoi(optarg);
        } else if (opt == 'g') {
            gbk = 1;
        } else {
            return 2;
        }
    }
    if (argc - optind < 2 || argv[optind][0] == '\0') {
        fprintf(stderr, "usage: floor_replace [-j N] [-g] FIND REPLACE [FILE...]\n");
        return 2;
    }
    find = argv[optind];
    replacement = argv[optind + 1];
    find_size = strlen(find);
    replacement_size = strlen(replacement);
    size_t count = 0;
    char** files = file_arguments(argc, argv, optind + 2, &count);
    rewrite_files(files, count, jobs, replace_all);
    return 0;
}
