/* The least the repair of GBK files with stray bytes can do with quillmark's
 * durability: read each file, drop every byte that does not start a valid
 * GBK character, write a temporary beside it, then commit all (see
 * floor_common.h).
 *
 *   floor_repair [-j N] [FILE...]   (no FILE: names on stdin) */
#include "floor_common.h"

/* GBK: ASCII, or a lead 81..FE and a trail 40..7E or 80..FE. 0x80 alone is
 * no character in code page 936 as quillmark reads it. */
static char* drop_strays(const char* in, size_t size, size_t* out_size) {
    char* out = must(malloc(size + 1));
    size_t used = 0;
    for (size_t i = 0; i < size;) {
        unsigned char b = (unsigned char)in[i];
        unsigned char t = i + 1 < size ? (unsigned char)in[i + 1] : 0;
        if (b < 0x80) {
            out[used++] = (char)b;
            i += 1;
        } else if (b >= 0x81 && b <= 0xFE && t >= 0x40 && t <= 0xFE && t != 0x7F) {
            out[used++] = (char)b;
            out[used++] = (char)t;
            i += 2;
        } else {
            i += 1;
        }
    }
    *out_size = used;
    return out;
}

int main(int argc, char** argv) {
    int jobs = 1;
    for (int opt; (opt = getopt(argc, argv, "j:")) != -1;) {
        if (opt != 'j') {
            return 2;
        }
        jobs = atoi(optarg);
    }
    size_t count = 0;
    char** files = file_arguments(argc, argv, optind, &count);
    rewrite_files(files, count, jobs, drop_strays);
    return 0;
}
